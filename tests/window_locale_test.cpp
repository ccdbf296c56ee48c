// Qt's file dialogs in the Japanese window: numbers and dates in Japanese, and no English word in
// their listing, read as a screen reader reads it (its accessible texts). The program's start-up
// is this test's own: a Japanese system locale for Qt asked for before the application is made.
#include "application_setup.h"
#include "window_test_support.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

std::string g_cLocaleBefore; // the C library's locale as the environment gives it, before the start-up
std::string g_lcAllBefore;

class LocaleTest : public QObject {
    Q_OBJECT

private slots:
    void onlyQtsSystemLocaleIsJapanese();
    void theFileDialogsListingHasNoEnglishWord();
};

void LocaleTest::onlyQtsSystemLocaleIsJapanese()
{
    QCOMPARE(QLocale::system().language(), QLocale::Japanese);
    QCOMPARE(QLocale::system().toString(QDateTime(QDate(2027, 1, 3), QTime(12, 5)), QLocale::ShortFormat),
             QStringLiteral("2027/01/03 12:05"));
    QCOMPARE(QLocale::system().formattedDataSize(500), QStringLiteral("500 バイト"));
    // The environment and the C library's locale are as they were.
    const char* all = std::getenv("LC_ALL");
    QCOMPARE(std::string(all ? all : ""), g_lcAllBefore);
    QCOMPARE(std::string(std::setlocale(LC_ALL, nullptr)), g_cLocaleBefore);
}

// Every text of the view's cells and headers, as its accessible interface gives them.
QStringList AccessibleTexts(QAbstractItemView& view)
{
    QStringList texts;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    if (!table)
        return texts;
    for (int i = 0; i < table->childCount(); ++i)
        if (QAccessibleInterface* cell = table->child(i))
            texts << cell->text(QAccessible::Name);
    return texts;
}

void LocaleTest::theFileDialogsListingHasNoEnglishWord()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString small = folder.filePath(QStringLiteral("small.png"));
    {
        QFile file(small);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(500, 'x'));
    }
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    const QDateTime when(QDate(2027, 1, 3), QTime(12, 5));
    {
        QFile file(small);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    const auto window = OpenWindow();
    QFileDialog& dialog = window->form->OpenFileDialog();
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(folder.path());
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view);
    QStringList texts;
    QTRY_VERIFY_WITH_TIMEOUT((texts = AccessibleTexts(*view)).contains(QStringLiteral("small.png")), kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT((texts = AccessibleTexts(*view)).contains(QStringLiteral("500 バイト")), kPatienceMs);
    dialog.hide();

    QVERIFY2(texts.contains(QStringLiteral("2027/01/03 12:05")), qPrintable(texts.join(QStringLiteral(" | "))));
    QVERIFY2(texts.contains(QStringLiteral("フォルダー")), qPrintable(texts.join(QStringLiteral(" | "))));
    // Beside the files' own names, no run of Latin letters: no "bytes", "Folder" or "Jan".
    const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}"));
    for (const QString& text : texts)
        if (text != QStringLiteral("small.png") && text != QStringLiteral("sub"))
            QVERIFY2(!english.match(text).hasMatch(), qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    const char* all = std::getenv("LC_ALL");
    g_lcAllBefore = all ? all : "";
    g_cLocaleBefore = std::setlocale(LC_ALL, "");
    (void)std::setlocale(LC_ALL, "C");
    JapaneseSystemLocale japanese;
    QApplication application(argc, argv);
    InstallJapaneseTranslations(application);
    japanese.Finish();
    LocaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_locale_test.moc"
