#include "application_setup.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

} // namespace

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
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // The application owns the translator from here on.
    QTranslator* const installed = translator.release();
    installed->setParent(&app);
    return QCoreApplication::installTranslator(installed);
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
