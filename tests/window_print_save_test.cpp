// Save As at print size: the map drawn two, four or eight times the full size, its world files,
// and the progress dialog whose Cancel leaves the folder as it was.
#include "bitmap_image.h"
#include "main_form.h"
#include "window_test_support.h"

#include "core/reporter.h"
#include "map/scaled_map.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QString kPrint2Filter = QStringLiteral("印刷用の地図 ×2 1920 × 1940 (*.png)");
const QString kPrint8Filter = QStringLiteral("印刷用の地図 ×8 7680 × 7760 (*.png)");
const QString kFullSizeFilter = QStringLiteral("原寸の地図 960 × 970 (*.png)");
const QString kWritingLabel = QStringLiteral("PNG ファイルに書き出しています...");

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// A made-up relief in the window's own map, land and sea floor, so that heights show in every
// gradient.
void MakeRelief(TOrvaneMainForm& form)
{
    auto& heights = const_cast<orvane::ElevationGrid&>(form.Map().MapData);
    for (int y = 0; y < orvane::kGridHeight; ++y)
        for (int x = 0; x < orvane::kGridWidth; ++x)
            heights.Set(x, y, static_cast<std::int16_t>(3000 * std::sin(x / 30.0) * std::cos(y / 40.0)));
}

// Saves through Save As under `filter`, the world-file box as asked.
void SaveAs(TestWindow& window, const QString& path, const QString& filter, bool worldFiles = false)
{
    TOrvaneMainForm& form = *window.form;
    form.Commands().SaveFileDialog();
    form.Commands().WorldFileCheckBox->setChecked(worldFiles);
    window.dialogs->files = { path };
    window.dialogs->nameFilters = { filter };
    form.SaveAsAction->trigger();
}

// The map at `scale` as the engine draws it from the window's grid, apart from the window.
orvane::Bitmap EngineMap(const TestWindow& window, const orvane::MapSettings& settings, int scale)
{
    orvane::RecordingReporter reporter;
    const auto engine = std::make_unique<orvane::OrvaneMap>(reporter);
    (void)engine->FormCreate(QFile::encodeName(window.folder.path()).toStdString());
    engine->MapData = window.form->Map().MapData;
    engine->CreateMap(settings);
    return orvane::DrawScaledMap(*engine, settings, scale, orvane::DefaultBorderWidth(scale));
}

// The six numbers of a world file.
QList<double> WorldFileNumbers(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<double> numbers;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            numbers << line.toDouble();
    return numbers;
}

QPushButton* CancelButtonOf(QProgressDialog& progress) { return progress.findChild<QPushButton*>(); }

} // namespace

class PrintSaveTest : public QObject {
    Q_OBJECT

private slots:
    void drawingTellsItsProgressAndStopsWhenTold();
    void printSizeIsTheMapOfTheControlsAsTheEngineDrawsIt();
    void worldFilesPlaceThePrintSize();
    void printSizeIsShadedWithTheWindowsMap();
    void cancelledSaveLeavesTheFolderAsItWas();
    void longSaveShowsItsProgressAndCancelStopsIt();
};

void PrintSaveTest::drawingTellsItsProgressAndStopsWhenTold()
{
    const auto window = OpenWindow();
    MakeRelief(*window->form);
    orvane::RecordingReporter reporter;
    orvane::OrvaneMap engine(reporter);
    (void)engine.FormCreate(QFile::encodeName(window->folder.path()).toStdString());
    engine.MapData = window->form->Map().MapData;
    const orvane::MapSettings settings { .landSingleColour = false, .borders = true };
    engine.CreateMap(settings);
    const orvane::Bitmap plain = orvane::DrawScaledMap(engine, settings, 2, 1.0);

    QList<double> told;
    const orvane::Bitmap followed = orvane::DrawScaledMap(engine, settings, 2, 1.0, [&](double done) {
        told << done;
        return true;
    });
    QVERIFY(ToQImage(followed) == ToQImage(plain));
    QVERIFY(told.size() > 10);
    QCOMPARE(told.front(), 0.0);
    QCOMPARE(told.back(), 1.0);
    QVERIFY(std::is_sorted(told.begin(), told.end()));

    int calls = 0;
    const orvane::Bitmap stopped = orvane::DrawScaledMap(engine, settings, 2, 1.0, [&](double) { return ++calls < 3; });
    QVERIFY(stopped.IsEmpty());
    QCOMPARE(calls, 3);
}

// The settings the controls hold at the save, not those of the map last made: here a land
// palette and borders chosen after it.
void PrintSaveTest::printSizeIsTheMapOfTheControlsAsTheEngineDrawsIt()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    MakeRelief(form);
    Click(form.Button3);
    const int landPalette = form.ComboBox1->count() - 1;
    QVERIFY(landPalette >= 0);
    form.RadioButton2->setChecked(true);
    form.ComboBox1->setCurrentIndex(landPalette);
    form.CheckBox1->setChecked(true);

    const QString path = window->dialogs->pictures.filePath(QStringLiteral("print.png"));
    SaveAs(*window, path, kPrint2Filter);
    QVERIFY2(window->dialogs->errors.empty(), qPrintable(window->dialogs->ErrorTexts().join(u'\n')));
    QCOMPARE(form.StatusLabel->text(), QStringLiteral("保存しました: ") + path);
    const QImage saved(path);
    QCOMPARE(saved.size(), QSize(1920, 1940));
    const orvane::MapSettings settings { .landSingleColour = false, .borders = true, .landPalette = landPalette };
    QVERIFY(saved.convertToFormat(QImage::Format_RGB32) == ToQImage(EngineMap(*window, settings, 2)));
    QVERIFY(!QFile::exists(window->dialogs->pictures.filePath(QStringLiteral("print.pgw"))));
}

// The world file of ×2 places the same corner as the full-size map's, with pixels half the size.
void PrintSaveTest::worldFilesPlaceThePrintSize()
{
    const auto window = OpenWindow();
    Click(window->form->Button3);
    const QDir folder = window->dialogs->pictures;
    SaveAs(*window, folder.filePath(QStringLiteral("full.png")), kFullSizeFilter, true);
    SaveAs(*window, folder.filePath(QStringLiteral("print.png")), kPrint2Filter, true);
    QVERIFY(window->dialogs->errors.empty());
    QCOMPARE(QImage(folder.filePath(QStringLiteral("print.png"))).size(), QSize(1920, 1940));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("print.png.aux.xml"))));
    const QList<double> full = WorldFileNumbers(folder.filePath(QStringLiteral("full.pgw")));
    const QList<double> print = WorldFileNumbers(folder.filePath(QStringLiteral("print.pgw")));
    QCOMPARE(full.size(), 6);
    QCOMPARE(print.size(), 6);
    QCOMPARE(print[0] * 2, full[0]);
    QCOMPARE(print[3] * 2, full[3]);
    QCOMPARE(print[1], 0.0);
    QCOMPARE(print[2], 0.0);
    // The lines name the centre of the top-left pixel; its corner is half a pixel before it.
    QCOMPARE(print[4] - print[0] / 2, full[4] - full[0] / 2);
    QCOMPARE(print[5] - print[3] / 2, full[5] - full[3] / 2);
}

// 陰影 shades the print size as it shades the map in the window: the engine's shaded map at ×2.
void PrintSaveTest::printSizeIsShadedWithTheWindowsMap()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    MakeRelief(form);
    for (const bool shade : { false, true }) {
        form.ShadeCheckBox->setChecked(shade);
        Click(form.Button3);
        const QString path =
            window->dialogs->pictures.filePath(shade ? QStringLiteral("shade.png") : QStringLiteral("plain.png"));
        SaveAs(*window, path, kPrint2Filter);
        QCOMPARE(form.StatusLabel->text(), QStringLiteral("保存しました: ") + path);
        orvane::MapSettings settings {};
        settings.shading.enabled = shade;
        orvane::RecordingReporter reporter;
        orvane::OrvaneMap engine(reporter);
        (void)engine.FormCreate(QFile::encodeName(window->folder.path()).toStdString());
        engine.MapData = form.Map().MapData;
        engine.CreateMap(settings);
        const orvane::Bitmap expected = orvane::DrawScaledMap(
            engine, settings, 2, orvane::ScaledMapOptions { .lineWidth = 1.0, .hillshade = true });
        QVERIFY(QImage(path).convertToFormat(QImage::Format_RGB32) == ToQImage(expected));
    }
    QVERIFY(window->dialogs->errors.empty());
    QVERIFY(QImage(window->dialogs->pictures.filePath(QStringLiteral("shade.png")))
            != QImage(window->dialogs->pictures.filePath(QStringLiteral("plain.png"))));
}

// Cancelled before any of it is drawn, through the dialog's own button: no map, no side files, no
// temporary file, and an earlier map of the name untouched.
void PrintSaveTest::cancelledSaveLeavesTheFolderAsItWas()
{
    const struct {
        bool worldFiles;
        bool earlierMap;
    } kCases[] = { { false, false }, { true, false }, { false, true }, { true, true } };
    for (const auto& c : kCases) {
        const QString name = QStringLiteral("worldFiles %1, earlier map %2").arg(c.worldFiles).arg(c.earlierMap);
        const auto window = OpenWindow();
        TOrvaneMainForm& form = *window->form;
        Click(form.Button3);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("print.png"));
        if (c.earlierMap)
            SaveAs(*window, path, kFullSizeFilter, c.worldFiles);
        const QMap<QString, QByteArray> before = FolderContents(folder.path());
        QCOMPARE(before.isEmpty(), !c.earlierMap);

        int started = 0;
        form.Commands().PrintSaveStarting = [&](QProgressDialog& progress) {
            ++started;
            CancelButtonOf(progress)->click();
        };
        SaveAs(*window, path, kPrint8Filter, c.worldFiles);
        QVERIFY2(started == 1, qPrintable(name));
        QVERIFY2(FolderContents(folder.path()) == before, qPrintable(name));
        QCOMPARE(form.StatusLabel->text(), QStringLiteral("保存を取り消しました: ") + path);
        QVERIFY2(window->dialogs->errors.empty(), qPrintable(name));
    }
}

// A save that takes long enough shows the dialog, and its Cancel, clicked while the map is drawn or
// while it is encoded, stops the save. The save is held in that phase until it is cancelled.
void PrintSaveTest::longSaveShowsItsProgressAndCancelStopsIt()
{
    const struct {
        const char* phase;
        SavePhase held;
        bool writing; // cancelled once the label says the file is being written
    } kCases[] = { { "drawing", SavePhase::kDrawing, false }, { "writing", SavePhase::kWriting, true } };
    for (const auto& c : kCases) {
        const auto window = OpenWindow();
        TOrvaneMainForm& form = *window->form;
        MakeRelief(form);
        form.RadioButton2->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
        Click(form.Button3);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("print.png"));

        QPointer<QProgressDialog> dialog;
        form.Commands().PrintSaveStarting = [&](QProgressDialog& progress) { dialog = &progress; };
        bool clicked = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (clicked || !dialog || !dialog->isVisible() || c.writing != (dialog->labelText() == kWritingLabel))
                return;
            clicked = true;
            QCOMPARE(dialog->windowModality(), Qt::WindowModal);
            QTest::mouseClick(CancelButtonOf(*dialog), Qt::LeftButton);
        });
        watch.start(5);
        {
            const SaveHeldAt held(c.held);
            SaveAs(*window, path, kPrint2Filter);
        }
        watch.stop();
        QVERIFY2(clicked, c.phase);
        QVERIFY2(FolderContents(folder.path()).isEmpty(), c.phase);
        QCOMPARE(form.StatusLabel->text(), QStringLiteral("保存を取り消しました: ") + path);
        QVERIFY2(window->dialogs->errors.empty(), c.phase);
    }
}

QTEST_MAIN(PrintSaveTest)
#include "window_print_save_test.moc"
