#include "application_setup.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#ifdef ORVANE_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

constexpr int kFontPixelSize = 11;
constexpr const char* kDesignedFamily = "Tahoma";
// Families with Japanese glyphs, best first, for systems without Tahoma or where it lacks them.
constexpr const char* kJapaneseFamilies[] = { "Noto Sans CJK JP", "Noto Sans JP", "IPAPGothic",
                                              "VL PGothic",       "TakaoPGothic", "Droid Sans Japanese" };

QString JapaneseFamily()
{
    const QStringList installed = QFontDatabase::families();
    for (const char* family : kJapaneseFamilies) {
        if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive))
            return QString::fromLatin1(family);
    }
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    return japanese.isEmpty() ? QString() : japanese.constFirst();
}

// Tahoma where it is installed, then the Japanese family.
QStringList WindowFamilies()
{
    QStringList families;
    if (QFontDatabase::families().contains(QString::fromLatin1(kDesignedFamily), Qt::CaseInsensitive))
        families << QString::fromLatin1(kDesignedFamily);
    if (const QString japanese = JapaneseFamily(); !japanese.isEmpty())
        families << japanese;
    return families;
}

constexpr const char* kQtTranslation = "qtbase_ja";
constexpr const char* kJapaneseLocale = "ja_JP.UTF-8";

QString QtTranslationFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

// The words of Qt's file dialogs that its Japanese translation lacks: the kinds of the files
// listed, named by the icon provider.
struct MissingWord {
    const char* context;
    const char* source;
    const char* japanese;
};
constexpr MissingWord kMissingWords[] = {
    { "QAbstractFileIconProvider", "Folder", "フォルダー" },   { "QAbstractFileIconProvider", "File", "ファイル" },
    { "QAbstractFileIconProvider", "%1 File", "%1 ファイル" }, { "QAbstractFileIconProvider", "Drive", "ドライブ" },
    { "QAbstractFileIconProvider", "Unknown", "不明" },
};

// Asked before Qt's own translation, it answers only the words that one lacks.
class MissingWords final : public QTranslator {
public:
    using QTranslator::QTranslator;
    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] QString translate(const char* context, const char* source, const char* disambiguation,
                                    int n) const override
    {
        (void)disambiguation;
        (void)n;
        if (!context || !source)
            return {};
        for (const MissingWord& word : kMissingWords)
            if (std::strcmp(context, word.context) == 0 && std::strcmp(source, word.source) == 0)
                return QString::fromUtf8(word.japanese);
        return {};
    }
};

} // namespace

JapaneseSystemLocale::JapaneseSystemLocale()
{
    // The window is in Japanese whatever the user's locale, and so are its numbers and dates. Qt
    // reads the environment once, at the first use of any locale, which even QLibraryInfo makes:
    // this comes first, before any thread that reads the environment.
    if (const char* all = std::getenv("LC_ALL"))
        m_lcAll = std::string(all);
    ::setenv("LC_ALL", kJapaneseLocale, 1);
    m_asked = true;
}

void JapaneseSystemLocale::Finish()
{
    if (!m_asked)
        return;
    m_asked = false;
    // Qt has read its system locale by now; asked once more, it certainly has.
    (void)QLocale::system();
    if (m_lcAll)
        ::setenv("LC_ALL", m_lcAll->c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    // The C library's locale as the user has it: Qt set it from the environment above, which a
    // Japanese locale the system lacks leaves at "C".
    (void)std::setlocale(LC_ALL, "");
}

FontConfigurationPreload::FontConfigurationPreload()
{
#ifdef ORVANE_HAVE_FONTCONFIG
    // Fontconfig keeps the configuration it loads as its process-wide default, and Qt's font
    // database takes that one; loading it twice at once is safe, only wasted.
    try {
        m_thread = std::thread([] { (void)FcInit(); });
    } catch (const std::system_error&) {
        // Dropped: without a thread, Qt reads the configuration itself, as it otherwise would.
    }
#endif
}

void FontConfigurationPreload::Finish()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool InstallJapaneseTranslations(QCoreApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromLatin1(kQtTranslation), QtTranslationFolder()))
        return false;
    // The application owns the translators from here on; the last installed is asked first.
    QTranslator* const installed = translator.release();
    installed->setParent(&app);
    if (!QCoreApplication::installTranslator(installed))
        return false;
    return QCoreApplication::installTranslator(new MissingWords(&app));
}

QFont WindowFont()
{
    // The installed fonts do not change while the program runs, so the choice is made once.
    static const QStringList families = WindowFamilies();
    QFont font;
    if (!families.isEmpty())
        font.setFamilies(families);
    font.setPixelSize(kFontPixelSize);
    return font;
}
