// What the window has beyond its design, all in its top band: what became of the grid and of
// the last save, Save As, the About box, the keyboard shortcuts, and the program's command line.
#include "bitmap_image.h"
#include "main_form.h"
#include "window_place_support.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// Makes a folder refuse new files, even to root: immutable where the file system allows it
// (root passes any mode), else a mode without write permission. False where neither holds.
bool MakeUnwritable(const QString& folder)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        ::close(fd);
    return done && ::access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

void MakeWritable(const QString& folder)
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0)
        ::close(fd);
}

} // namespace

class BandTest : public QObject {
    Q_OBJECT

private slots:
    void bandTellsWhereTheGridWasLookedFor();
    void bandNamesAGridGivenOnTheCommandLine();
    void saveGoesBesideTheProgramAndSaysWhere();
    void saveGoesToPicturesWhereTheProgramsFolderIsClosed();
    void saveAsOffersEverySizeAndRemembersTheFolder();
    void shortcutsMakeSaveAndSaveAs();
    void shadeCheckBoxShadesTheNextMap();
    void aboutShowsVersionLicenceAndCredits();
    void bandControlsStayInTheBand();
    void commandLineAnswersWithoutAWindow();
};

void BandTest::bandTellsWhereTheGridWasLookedFor()
{
    const auto flat = OpenWindow();
    const QString text = flat->form->StatusLabel->text();
    QVERIFY2(text.contains(QStringLiteral("JapanMap.dat がないため、地図は平らです。")), qPrintable(text));
    QVERIFY2(text.contains(flat->folder.path()), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("/nonexistent/orvane-test/data/orvane")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("orvane-makedata -o ~/.local/share/orvane/JapanMap.dat")), qPrintable(text));
    QVERIFY(flat->dialogs->messages.empty());

    auto withGrid = std::make_unique<TestWindow>();
    QFile grid(withGrid->folder.filePath(QStringLiteral("JapanMap.dat")));
    QVERIFY(grid.open(QIODevice::WriteOnly));
    grid.write(QByteArray(1862400, '\0'));
    grid.close();
    auto dialogs = std::make_unique<ScriptedDialogs>();
    TOrvaneMainForm form(std::move(dialogs), QFile::encodeName(withGrid->folder.path()).toStdString());
    // With nothing to say of the grid, the band says what to do first, until the first map.
    const QString hint = QString::fromUtf8(TOrvaneMainForm::kFirstMapHint);
    QCOMPARE(form.StatusLabel->text(), QStringLiteral("地図作成を押すと地図を描きます。"));
    form.Button3->click();
    QCOMPARE(form.StatusLabel->text(), QString());

    // A finer grid, of 960 K x 970 K cells, is a grid of its own: nothing to say of its size.
    QTemporaryDir files;
    for (const int scale : { 2, 3 }) {
        const QString fine = files.filePath(QStringLiteral("fine%1.dat").arg(scale));
        QVERIFY(WriteCellsGrid(fine, scale));
        const auto window = OpenWindow({}, {}, fine);
        QCOMPARE(window->form->StatusLabel->text(), hint);
        QVERIFY(window->dialogs->messages.empty());
    }
}

// A grid named with --grid: the band names it and says what is wrong with it.
void BandTest::bandNamesAGridGivenOnTheCommandLine()
{
    QTemporaryDir files;
    const QString folder = files.filePath(QStringLiteral("folder.dat"));
    QVERIFY(QDir().mkdir(folder));
    QFile empty(files.filePath(QStringLiteral("empty.dat")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    const struct {
        QString grid;
        QString text;
    } kCases[] = {
        { QStringLiteral("/nonexistent/grid.dat"),
          QStringLiteral(
              "ファイル /nonexistent/grid.dat は開けません。 指定されたファイルが見つかりません。\n地図は平らです。") },
        { folder,
          QStringLiteral("ファイル %1 は開けません。 指定されたパスはフォルダーです。\n地図は平らです。").arg(folder) },
    };
    for (const auto& c : kCases) {
        const auto window = OpenWindow({}, {}, c.grid);
        QCOMPARE(window->form->StatusLabel->text(), c.text);
        QVERIFY(window->dialogs->errors.empty());
    }
    // A file of no grid's size is refused in a box that names it and gives the sizes that are.
    const auto window = OpenWindow({}, {}, empty.fileName());
    QCOMPARE(window->dialogs->MessageTexts().size(), 1);
    const QString message = window->dialogs->MessageTexts().front();
    QVERIFY2(
        message.startsWith(QStringLiteral("ファイル %1 は 0 バイトで、格子ではありません。").arg(empty.fileName())),
        qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("1862400, 7449600")), qPrintable(message));
}

void BandTest::saveGoesBesideTheProgramAndSaysWhere()
{
    const auto window = OpenWindow();
    Click(window->form->Button3);
    Click(window->form->Button4);
    const QString saved = window->folder.filePath(QStringLiteral("UserMap.png"));
    QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32), ToQImage(window->form->Map().BaseBitmap));
    QCOMPARE(window->form->StatusLabel->text(), QStringLiteral("保存しました: ") + saved);
    QVERIFY(!window->dialogs->pictures.exists());
    QVERIFY(window->dialogs->errors.empty());
}

void BandTest::saveGoesToPicturesWhereTheProgramsFolderIsClosed()
{
    const auto window = OpenWindow();
    const QString folder = window->folder.path();
    const auto reopen = qScopeGuard([&] { MakeWritable(folder); });
    if (!MakeUnwritable(folder))
        QSKIP("cannot close a folder to this user here");
    Click(window->form->Button3);
    Click(window->form->Button4);
    const QString saved = window->dialogs->pictures.filePath(QStringLiteral("UserMap.png"));
    QVERIFY(window->dialogs->errors.empty());
    QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32), ToQImage(window->form->Map().BaseBitmap));
    QCOMPARE(window->form->StatusLabel->text(), QStringLiteral("保存しました: ") + saved);
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("UserMap.png"))));
}

// The shown and the full-size map, then the print sizes (window_print_save_test.cpp).
void BandTest::saveAsOffersEverySizeAndRemembersTheFolder()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    ScriptedDialogs& dialogs = *window->dialogs;
    QCOMPARE(
        form.Commands().SaveFileDialog().nameFilters(),
        (QStringList { QStringLiteral("表示の地図 480 × 485 (*.png)"), QStringLiteral("原寸の地図 960 × 970 (*.png)"),
                       QStringLiteral("印刷用の地図 ×2 1920 × 1940 (*.png)"),
                       QStringLiteral("印刷用の地図 ×4 3840 × 3880 (*.png)"),
                       QStringLiteral("印刷用の地図 ×8 7680 × 7760 (*.png)") }));
    QCOMPARE(form.Commands().SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
    Click(form.Button3);

    QTemporaryDir elsewhere;
    const QString full = dialogs.pictures.filePath(QStringLiteral("full.png"));
    const QString shown = elsewhere.filePath(QStringLiteral("shown.png"));
    dialogs.files = { full, shown, std::nullopt };
    dialogs.nameFilters = { QStringLiteral("原寸の地図 960 × 970 (*.png)"),
                            QStringLiteral("表示の地図 480 × 485 (*.png)") };
    // The dialog's check box adds the world files, for the first map only.
    QVERIFY(!form.Commands().WorldFileCheckBox->isChecked());
    QCOMPARE(form.Commands().WorldFileCheckBox->window(), static_cast<QWidget*>(form.Commands().SaveDialog1));
    form.Commands().WorldFileCheckBox->setChecked(true);
    form.SaveAsAction->trigger();
    form.Commands().WorldFileCheckBox->setChecked(false);
    form.SaveAsAction->trigger();
    form.SaveAsAction->trigger();
    QVERIFY(QFile::exists(dialogs.pictures.filePath(QStringLiteral("full.pgw"))));
    QVERIFY(QFile::exists(full + QStringLiteral(".aux.xml")));
    QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("shown.pgw"))));

    // The first opens in the pictures folder, made for it; each next one where the last went.
    QCOMPARE(dialogs.dialogFolders,
             (QStringList { dialogs.pictures.absolutePath(), dialogs.pictures.absolutePath(), elsewhere.path() }));
    QCOMPARE(QImage(full).convertToFormat(QImage::Format_RGB32), ToQImage(form.Map().WorkBitmap));
    QCOMPARE(QImage(shown).convertToFormat(QImage::Format_RGB32), ToQImage(form.Map().BaseBitmap));
    QCOMPARE(form.StatusLabel->text(), QStringLiteral("保存しました: ") + shown);
    QVERIFY(dialogs.errors.empty());
}

void BandTest::shortcutsMakeSaveAndSaveAs()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    QVERIFY(!form.Map().Repaint_OK);
    QTest::keyClick(&form, Qt::Key_F5);
    QVERIFY(form.Map().Repaint_OK);
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QFile::exists(window->folder.filePath(QStringLiteral("UserMap.png"))));
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window->dialogs->fileDialogsOpened, 1);
    // The designed buttons keep their captions.
    QCOMPARE(form.Button3->text(), QStringLiteral("地図作成"));
    QCOMPARE(form.Button4->text(), QStringLiteral("地図保存"));
}

void BandTest::shadeCheckBoxShadesTheNextMap()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    // A made-up relief in the window's own map, so that there is something to shade.
    auto& heights = const_cast<orvane::ElevationGrid&>(form.Map().MapData);
    for (int y = 0; y < orvane::kGridHeight; ++y)
        for (int x = 0; x < orvane::kGridWidth; ++x)
            heights.Set(x, y, static_cast<std::int16_t>(2000 * std::sin(x / 30.0) * std::cos(y / 40.0)));
    QVERIFY(!form.ShadeCheckBox->isChecked());
    Click(form.Button3);
    const QImage plain = ToQImage(form.Map().BaseBitmap);
    form.ShadeCheckBox->setChecked(true);
    QCOMPARE(ToQImage(form.Map().BaseBitmap), plain); // only the next map changes
    Click(form.Button3);
    QVERIFY(ToQImage(form.Map().BaseBitmap) != plain);

    orvane::RecordingReporter reporter;
    const auto engine = std::make_unique<orvane::OrvaneMap>(reporter);
    (void)engine->FormCreate(QFile::encodeName(window->folder.path()).toStdString());
    engine->MapData = form.Map().MapData;
    engine->CreateMap({ .shading = { .enabled = true } });
    QCOMPARE(ToQImage(form.Map().BaseBitmap), ToQImage(engine->BaseBitmap));
}

void BandTest::aboutShowsVersionLicenceAndCredits()
{
    const auto window = OpenWindow();
    window->form->AboutAction->trigger();
    QCOMPARE(window->dialogs->abouts.size(), std::size_t { 1 });
    const QString text = window->dialogs->abouts.front().text;
    for (const char* part :
         { "Orvane " ORVANE_VERSION, "MIT License", "Natural Earth", "ETOPO5", "パブリック ドメイン" })
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
}

// New controls live in the top band only, and take no place in the designed tab order.
void BandTest::bandControlsStayInTheBand()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    const QList<QWidget*> controls { form.StatusLabel, form.ShadeCheckBox, form.MenuButton };
    for (QWidget* control : controls) {
        QCOMPARE(control->parentWidget(), static_cast<QWidget*>(form.Panel1));
        QVERIFY(form.Panel1->rect().contains(control->geometry()));
        QVERIFY(!(control->focusPolicy() & Qt::TabFocus));
    }
}

void BandTest::commandLineAnswersWithoutAWindow()
{
    struct Case {
        QStringList arguments;
        int status;
        QString output; // a part of stdout, or of stderr for a failure
    };
    const Case cases[] = {
        { { QStringLiteral("--version") }, 0, QStringLiteral("orvane " ORVANE_VERSION "\n") },
        { { QStringLiteral("--help") }, 0, QStringLiteral("--grid FILE") },
        // Qt takes -platform for itself, so only the unknown option is left to refuse.
        { { QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--bogus") },
          2,
          QStringLiteral("orvane: Unknown option 'bogus'. (see --help)") },
        { { QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("extra") },
          2,
          QStringLiteral("unexpected argument 'extra'") },
    };
    for (const Case& c : cases) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ORVANE_WINDOW_PATH), c.arguments);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), c.status);
        const QString output =
            QString::fromUtf8(c.status == 0 ? program.readAllStandardOutput() : program.readAllStandardError());
        QVERIFY2(output.contains(c.output), qPrintable(output));
    }
}

QTEST_MAIN(BandTest)
#include "window_band_test.moc"
