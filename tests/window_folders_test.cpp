// The folders the file dialogs remember from one run to the next, in the user's configuration
// folder: 色画像選択 opens where the last palette was chosen, Save As and 印刷用に保存 where the
// last file was saved; a folder gone since, or a settings file that cannot be read, leaves the
// dialogs where they open on a first run, and the window starts as designed whatever the file holds.
#include "colour_box.h"
#include "main_form.h"
#include "page_dialog.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <functional>
#include <map>

namespace {

constexpr int kSilver = 0xC0C0C0;

// Where the program keeps what it remembers: in the configuration folder of the user, which
// ctest gives each test program a folder of its own for.
QString SettingsFile()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("orvane/orvane.ini"));
}

// What the settings file on disk holds, as "group/key" and value, read here without Qt's settings:
// those keep what they could not write for the rest of the process, which a next run would not.
QMap<QString, QString> KeptOnDisk()
{
    QMap<QString, QString> kept;
    QFile file(SettingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return kept;
    QString group;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (line.startsWith(u'[') && line.endsWith(u']'))
            group = line.mid(1, line.size() - 2);
        else if (equals > 0)
            kept.insert(group + u'/' + line.left(equals), line.mid(equals + 1));
    }
    return kept;
}

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// 色画像選択 of the land group or the sea group with `file` chosen; no file cancels the dialog.
void ChoosePalette(TestWindow& window, const std::optional<QString>& file, bool sea = false)
{
    window.dialogs->files = { file };
    Click(sea ? window.form->Button2 : window.form->Button1);
}

// Save As with `file` chosen, as the shown map; no file cancels the dialog.
void SaveAs(TestWindow& window, const std::optional<QString>& file)
{
    window.dialogs->files = { file };
    window.form->SaveAsAction->trigger();
}

// 印刷用に保存 of a small page, its dialog accepted as it stands, with `file` chosen.
void SavePage(TestWindow& window, const QString& file)
{
    window.form->Commands().PageSaveDialog().DpiBox->setValue(72);
    window.dialogs->files = { file };
    QTimer poll;
    QElapsedTimer shown;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        PageDialog& dialog = window.form->Commands().PageSaveDialog();
        if (!dialog.isVisible())
            return;
        if (!shown.isValid())
            shown.start();
        // A dialog that will not close fails the test rather than hang it.
        if (shown.hasExpired(kPatienceMs))
            dialog.reject();
        else
            QTest::mouseClick(dialog.Buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    });
    poll.start(10);
    window.form->PageSaveAction->trigger();
}

// The folder each dialog opens on now, both cancelled.
std::pair<QString, QString> OpenedFolders(TestWindow& window)
{
    ChoosePalette(window, std::nullopt);
    SaveAs(window, std::nullopt);
    const QStringList& folders = window.dialogs->dialogFolders;
    return folders.size() < 2 ? std::pair<QString, QString>()
                              : std::pair(folders[folders.size() - 2], folders[folders.size() - 1]);
}

// The window as it is designed to start, whatever an earlier run left.
void VerifyDesignedStart(const TestWindow& window)
{
    const TOrvaneMainForm& form = *window.form;
    QVERIFY(form.RadioButton1->isChecked());
    QVERIFY(form.RadioButton4->isChecked());
    QVERIFY(!form.CheckBox1->isChecked());
    QVERIFY(!form.ShadeCheckBox->isChecked());
    QCOMPARE(form.ColorBox1->Selected(), 0x606060);
    for (const ColourBox* box : { form.ColorBox2, form.ColorBox3, form.ColorBox4 })
        QCOMPARE(box->Selected(), kSilver);
    for (const OwnerDrawComboBox* picker : { form.ComboBox1, form.ComboBox2 }) {
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->currentIndex(), 0);
    }
    QCOMPARE(window.dialogs->MessageTexts(), QStringList());
    QCOMPARE(window.dialogs->ErrorTexts(), QStringList());
}

// A run that changes every setting it can before it chooses its files.
void ChangeEverySetting(TOrvaneMainForm& form)
{
    Click(form.RadioButton2);
    Click(form.RadioButton3);
    form.CheckBox1->setChecked(true);
    form.ShadeCheckBox->setChecked(true);
    for (ColourBox* box : { form.ColorBox1, form.ColorBox2, form.ColorBox3, form.ColorBox4 })
        box->setCurrentIndex(1);
    form.ComboBox1->setCurrentIndex(1);
    form.ComboBox2->setCurrentIndex(1);
}

} // namespace

class FoldersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void dialogsOpenWhereTheLastRunLeftThem_data();
    void dialogsOpenWhereTheLastRunLeftThem();
    void goneFolderGivesWayToPictures_data();
    void goneFolderGivesWayToPictures();
    void unreadableSettingsStartAsDesigned_data();
    void unreadableSettingsStartAsDesigned();
};

void FoldersTest::initTestCase()
{
    // Each test below begins by forgetting what the last one kept; never the user's own file.
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
        QSKIP("needs a configuration folder of its own: run it through ctest");
}

void FoldersTest::init() { QVERIFY(QDir(QFileInfo(SettingsFile()).path()).removeRecursively()); }

void FoldersTest::dialogsOpenWhereTheLastRunLeftThem_data()
{
    QTest::addColumn<QStringList>("steps"); // what the first run does, in turn, in the folder
    QTest::addColumn<QString>("palette");   // the key kept for 色画像選択, "" for none
    QTest::addColumn<QString>("save");      // the key kept for Save As and 印刷用に保存
    const QString palette = QStringLiteral("Folders/PaletteImport");
    const QString save = QStringLiteral("Folders/Save");
    const auto row = [](const char* name, QStringList steps, const QString& paletteKey, const QString& saveKey) {
        QTest::newRow(name) << steps << paletteKey << saveKey;
    };
    row("land palette", { "land palette" }, palette, {});
    row("sea palette", { "sea palette" }, palette, {});
    row("a file that is no palette", { "no palette" }, palette, {});
    row("palette dialog cancelled", { "palette cancelled" }, {}, {});
    row("save as", { "save as" }, {}, save);
    row("page save", { "page save" }, {}, save);
    row("save as cancelled", { "save cancelled" }, {}, {});
    row("palette, then save", { "land palette", "save as" }, palette, save);
}

void FoldersTest::dialogsOpenWhereTheLastRunLeftThem()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, palette);
    QFETCH(QString, save);
    QTemporaryDir folder;
    const QString path = folder.path();
    const QString paletteFile =
        WritePng(folder.filePath(QStringLiteral("palette.png")), 256, 12, [](int x) { return qRgb(x, 0, 0); });
    {
        const auto first = OpenWindow();
        ChangeEverySetting(*first->form);
        const std::map<QString, std::function<void()>> actions = {
            { "land palette", [&] { ChoosePalette(*first, paletteFile); } },
            { "sea palette", [&] { ChoosePalette(*first, paletteFile, true); } },
            { "no palette", [&] { ChoosePalette(*first, folder.filePath(QStringLiteral("map.pgw"))); } },
            { "palette cancelled", [&] { ChoosePalette(*first, std::nullopt); } },
            { "save as", [&] { SaveAs(*first, folder.filePath(QStringLiteral("map.png"))); } },
            { "page save", [&] { SavePage(*first, folder.filePath(QStringLiteral("page.pdf"))); } },
            { "save cancelled", [&] { SaveAs(*first, std::nullopt); } },
        };
        for (const QString& step : steps)
            actions.at(step)();
        QCOMPARE(first->dialogs->ErrorTexts(), QStringList());
        QCOMPARE(first->dialogs->dialogFolders.size(), steps.size());
    }

    // Only the folders are kept, as paths, in the user's configuration folder.
    QMap<QString, QString> expected;
    for (const QString& key : { palette, save }) {
        if (!key.isEmpty())
            expected.insert(key, path);
    }
    QCOMPARE(KeptOnDisk(), expected);

    const auto next = OpenWindow();
    VerifyDesignedStart(*next);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QDir().mkpath(next->dialogs->pictures.path()));
    const QString pictures = next->dialogs->pictures.absolutePath();
    QCOMPARE(OpenedFolders(*next), std::pair(palette.isEmpty() ? pictures : path, save.isEmpty() ? pictures : path));
}

void FoldersTest::goneFolderGivesWayToPictures_data()
{
    QTest::addColumn<bool>("palette"); // else Save As
    QTest::addColumn<bool>("restart"); // gone before the next run, else while the window is open
    QTest::newRow("palette, next run") << true << true;
    QTest::newRow("palette, same run") << true << false;
    QTest::newRow("save, next run") << false << true;
    QTest::newRow("save, same run") << false << false;
}

void FoldersTest::goneFolderGivesWayToPictures()
{
    QFETCH(bool, palette);
    QFETCH(bool, restart);
    QTemporaryDir parent;
    const QString gone = parent.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(gone));
    const QString file =
        WritePng(QDir(gone).filePath(QStringLiteral("palette.png")), 256, 12, [](int x) { return qRgb(0, x, 0); });
    auto window = OpenWindow();
    if (palette)
        ChoosePalette(*window, file);
    else
        SaveAs(*window, QDir(gone).filePath(QStringLiteral("map.png")));
    QCOMPARE(window->dialogs->dialogFolders.size(), 1);
    QVERIFY(QDir(gone).removeRecursively());
    if (restart) {
        window.reset();
        window = OpenWindow();
    }
    QVERIFY(QDir().mkpath(window->dialogs->pictures.path()));

    if (palette)
        ChoosePalette(*window, std::nullopt);
    else
        SaveAs(*window, std::nullopt);
    QCOMPARE(window->dialogs->dialogFolders.constLast(), window->dialogs->pictures.absolutePath());
    // The folder the user removed is not made again.
    QVERIFY(!QFileInfo::exists(gone));
}

void FoldersTest::unreadableSettingsStartAsDesigned_data()
{
    QTest::addColumn<QByteArray>("content"); // what the settings file holds
    QTest::addColumn<QString>("place");      // a file; or in its place a folder, a pipe, a huge file
    QTest::addColumn<bool>("keeps");         // the folders chosen now are written for the next run
    const QString file = QStringLiteral("file");

    QByteArray noise;
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>((i * 7919 + i / 13) & 0xFF);
    QTest::newRow("noise") << noise << file << true;
    QTest::newRow("broken lines") << QByteArray("[Folders\nSave=\"/unterminated\n\\x\n=\n[\n]]]\n")
            + QByteArray("\xFF\xFE\x00\x01", 4)
                                  << file << true;
    QTest::newRow("values of other kinds")
        << QByteArray("[Folders]\nSave=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x3garbage)\nPaletteImport=relative/folder\n")
        << file << true;
    QTest::newRow("a file where a folder should be")
        << QByteArray("[Folders]\nSave={file}\nPaletteImport={file}\n") << file << true;
    QTest::newRow("empty") << QByteArray() << file << true;
    QTest::newRow("a folder in its place") << QByteArray() << QStringLiteral("folder") << false;
    // Neither holds the window's start: a pipe without a writer would block its open, a file of
    // gigabytes its memory.
    QTest::newRow("a pipe in its place") << QByteArray() << QStringLiteral("pipe") << false;
    QTest::newRow("a file grown huge") << QByteArray("[Folders]\nSave={file}\n") << QStringLiteral("huge") << false;
}

void FoldersTest::unreadableSettingsStartAsDesigned()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, place);
    QFETCH(bool, keeps);
    const bool folder = place == QStringLiteral("folder");
    QTemporaryDir chosen;
    const QString palette =
        WritePng(chosen.filePath(QStringLiteral("palette.png")), 256, 12, [](int x) { return qRgb(0, 0, x); });
    QVERIFY(QDir().mkpath(QFileInfo(SettingsFile()).path()));
    if (folder) {
        QVERIFY(QDir().mkpath(SettingsFile()));
    } else if (place == QStringLiteral("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(SettingsFile()).constData(), 0600), 0);
    } else {
        QFile file(SettingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.replace("{file}", palette.toUtf8()));
        if (place == QStringLiteral("huge"))
            QVERIFY(file.resize(qint64(2) << 30)); // sparse: gigabytes on paper, none on the disk
    }

    auto window = OpenWindow();
    VerifyDesignedStart(*window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QDir().mkpath(window->dialogs->pictures.path()));
    const QString pictures = window->dialogs->pictures.absolutePath();
    QCOMPARE(OpenedFolders(*window), std::pair(pictures, pictures));

    // The folders chosen now are remembered in this run all the same, and in the next where the
    // file can be written.
    ChoosePalette(*window, palette);
    SaveAs(*window, chosen.filePath(QStringLiteral("map.png")));
    QCOMPARE(window->dialogs->ErrorTexts(), QStringList());
    QCOMPARE(OpenedFolders(*window), std::pair(chosen.path(), chosen.path()));
    window.reset();
    if (place == QStringLiteral("pipe") || place == QStringLiteral("huge")) {
        const QFileInfo left(SettingsFile());
        QVERIFY(place == QStringLiteral("pipe") ? !left.isFile() : left.size() == qint64(2) << 30);
        window = OpenWindow();
        VerifyDesignedStart(*window);
        QVERIFY(QFile::remove(SettingsFile()));
        return;
    }
    const QMap<QString, QString> kept = KeptOnDisk();
    QCOMPARE(kept.value(QStringLiteral("Folders/PaletteImport")), keeps ? chosen.path() : QString());
    QCOMPARE(kept.value(QStringLiteral("Folders/Save")), keeps ? chosen.path() : QString());
    QCOMPARE(QFileInfo(SettingsFile()).isDir(), folder);
    window = OpenWindow();
    VerifyDesignedStart(*window);
    if (QTest::currentTestFailed() || !keeps)
        return;
    QCOMPARE(OpenedFolders(*window), std::pair(chosen.path(), chosen.path()));
}

QTEST_MAIN(FoldersTest)
#include "window_folders_test.moc"
