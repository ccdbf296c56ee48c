// The main window driven as a user drives it, headless: its designed state, the radio groups,
// making and saving a map, importing palettes, and the errors on the way.
#include "bitmap_image.h"
#include "colour_box.h"
#include "main_form.h"
#include "paint_box.h"
#include "png/png_writer.h"
#include "remembered_folders.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A TColor has red in its lowest byte, then green, then blue, the reverse of a QRgb: 0x0000FF is
// red, 0x00FFFF is red and green together, 0x800000 is half blue.
constexpr orvane::TColor kRed = 0x0000FF;
constexpr orvane::TColor kYellow = 0x00FFFF;
constexpr orvane::TColor kNavy = 0x800000;
constexpr orvane::TColor kWhite = 0xFFFFFF;
// Where 銀色 stands in a colour box's list; startsWithDesignedSettings checks the index against both
// the name and the value 0xC0C0C0.
constexpr int kSilverIndex = 9;

// Push buttons, radio buttons and check boxes all go through QAbstractButton; a group box has a
// title instead of a text. Other widgets give a null string, which compares equal to the "" of the
// geometry rows.
QString TextOf(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    return {};
}

// What the map view shows, as the window draws it over its panel.
QImage ViewImage(TOrvaneMainForm& form)
{
    // The form is grabbed, not the paint box, so the box's place has to be told in the form's
    // coordinates. QImage's == is false for differing formats, so this image and those it is
    // compared with are all brought to RGB32.
    const QRect view(form.PaintBox1->mapTo(&form, QPoint(0, 0)), form.PaintBox1->size());
    return form.grab(view).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the view shows before there is a map: the window's background colour over the whole base
// size, 480 x 485.
QImage PanelBackground(const TOrvaneMainForm& form)
{
    QImage image(orvane::kBaseWidth, orvane::kBaseHeight, QImage::Format_RGB32);
    image.fill(form.palette().color(QPalette::Window));
    return image;
}

// The base image that the engine makes of `settings` on its own, from the same folder.
QImage EngineMap(const std::string& appDir, orvane::MapSettings settings, int landPalette, int seaPalette)
{
    // A second engine, apart from the window's, reads the same folder and so gives an independent
    // picture to compare with.
    orvane::RecordingReporter reporter;
    const auto map = std::make_unique<orvane::OrvaneMap>(reporter);
    (void)map->FormCreate(appDir);
    // The palettes come as indexes of their own, as the pickers hold them, and replace whatever
    // the settings carry. The settings are a copy, so the caller's stay as they were.
    settings.landPalette = landPalette;
    settings.seaPalette = seaPalette;
    map->CreateMap(settings);
    return ToQImage(map->BaseBitmap);
}

// With no position given, QTest clicks the widget's centre, so the press and release go through
// the widget's own mouse handling and focus rules instead of calling a slot.
void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// The PNG file the engine writes of `image`, encoded here and now.
QByteArray EncodedNow(const orvane::Bitmap& image)
{
    // The encoder hands the file over in pieces; joined in the order they come they make the whole
    // file, which saveWritesTheMapEncodedInTheBackground compares byte for byte with the saved
    // one.
    QByteArray file;
    orvane::EncodePng(image, [&](std::span<const std::uint8_t> bytes) {
        file.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    });
    return file;
}

// A file that cannot be opened reads as empty, which no PNG file is, so a save that wrote nothing
// fails the comparison with EncodedNow.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shared real grid, whose maps take longest to encode, else a flat map.
QString SharedGridOrNone()
{
    // An empty path makes OpenWindow go without a grid, so the tests that use this run on any
    // machine; with a flat map the encodes are just shorter.
    const auto grid = orvane::test::SharedDataFile("JapanMap.dat");
    return grid ? QString::fromStdString(*grid) : QString();
}

} // namespace

// Lets MapSettings be a column of a data table, for addColumn and QFETCH in
// createdMapAppearsInView. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(orvane::MapSettings)

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order given. A slot with a twin ending in _data runs once
    // for each row the twin adds, and init-time state is not shared: the tests open windows of
    // their own.
    void opensAsDesigned();
    void firstFrameHasItsTitlesAndMenu();
    void controlsSitWhereDesigned_data();
    void controlsSitWhereDesigned();
    void startsWithDesignedSettings();
    void tabVisitsControlsInDesignedOrder();
    void radioGroupsAreIndependent_data();
    void radioGroupsAreIndependent();
    void createdMapAppearsInView_data();
    void createdMapAppearsInView();
    void failedCreateEnablesButtonAgain_data();
    void failedCreateEnablesButtonAgain();
    void saveWritesUserMapBesideExecutable();
    void saveErrorGoesToErrorBox();
    void saveWritesTheMapEncodedInTheBackground();
    void closingDuringAnEncodeNeitherHangsNorCrashes();
    void importsPalette_data();
    void importsPalette();
    void importsNumberNamesByListLength();
    void openDialogMatchesPngWithoutRegardToCase();
    void startupReportsUnreadableMapData_data();
    void startupReportsUnreadableMapData();
};

void MainFormTest::opensAsDesigned()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Orvane"));
    QCOMPARE(form.size(), QSize(702, 528));
    // Minimum and maximum equal to the size itself: the user cannot resize the window, which is
    // why the designed places below can be given in fixed pixels.
    QCOMPARE(form.minimumSize(), QSize(702, 528));
    QCOMPARE(form.maximumSize(), QSize(702, 528));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The icon, decoded by the engine's reader, is the picture Qt's own reader sees, alpha included.
    QVERIFY(!form.windowIcon().isNull());
    const QImage icon = DecodeIcon(QStringLiteral(":/orvane_icon.png"));
    QCOMPARE(icon.size(), QSize(128, 128));
    QCOMPARE(icon, QImage(QStringLiteral(":/orvane_icon.png")).convertToFormat(QImage::Format_RGBA8888));
    // A missing picture gives a null image, not a failure of the program.
    QVERIFY(DecodeIcon(QStringLiteral(":/no_such_icon.png")).isNull());
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.Panel1->frameShadow(), QFrame::Raised);
    QCOMPARE(form.Panel3->frameShadow(), QFrame::Sunken);
    QCOMPARE(form.Panel1->lineWidth(), 1);
    QCOMPARE(form.Panel3->lineWidth(), 1);
    // Every designed control takes the window's font; the band's status line is a size smaller.
    for (const QWidget* control : form.findChildren<QWidget*>()) {
        // findChildren goes down into child windows too, such as a dialog owned by the form, whose
        // fonts are their own affair; comparing window() leaves them out.
        if (control->window() == &form && control != form.StatusLabel)
            QCOMPARE(control->font().pixelSize(), 11);
    }
    QCOMPARE(form.StatusLabel->font().pixelSize(), 9);
    // OpenWindow was given no grid, and a program folder without JapanMap.dat is no error, so
    // nothing may have been reported.
    QVERIFY(window->dialogs->messages.empty());
    QVERIFY(window->dialogs->errors.empty());
}

// The group boxes' titles and the band's menu come once the window is on its way, before its first
// frame: a window shown and exposed has them.
void MainFormTest::firstFrameHasItsTitlesAndMenu()
{
    // Declared before the form, so the folder outlives the window that uses it. The form is built
    // directly here, so that show() is the first thing that happens to it.
    QTemporaryDir folder;
    TOrvaneMainForm form(std::make_unique<ScriptedDialogs>(), QFile::encodeName(folder.path()).toStdString());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    QCOMPARE(form.GroupBox1->title(), QStringLiteral("陸地"));
    QCOMPARE(form.GroupBox2->title(), QStringLiteral("海"));
    QVERIFY(form.MenuButton->menu());
    QCOMPARE(form.MenuButton->menu()->actions().size(), 7); // five commands and two separators
    QVERIFY(form.StatusLabel->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

void MainFormTest::controlsSitWhereDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // The name is both the row's tag and the key by which controlsSitWhereDesigned finds the
    // widget. Geometry is relative to the parent named, not to the window.
    const auto row = [](const char* name, const char* parent, QRect geometry, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << geometry
                            << QString::fromUtf8(text);
    };
    row("Panel1", "form", { 0, 0, 702, 41 }, "");
    // The two bands fill the window's height: 41 + 487 = 528.
    row("Panel2", "form", { 0, 41, 702, 487 }, "");
    row("Panel3", "Panel2", { 0, 0, 482, 487 }, "");
    // The box leaves one pixel on each side for Panel3's bevel, whose line width is 1: 1 + 480 + 1
    // = 482 across and 1 + 485 + 1 = 487 down.
    row("PaintBox1", "Panel3", { 1, 1, 480, 485 }, "");
    row("Button3", "Panel2", { 533, 24, 75, 25 }, "地図作成");
    row("Button4", "Panel2", { 614, 24, 75, 25 }, "地図保存");
    row("GroupBox1", "Panel2", { 496, 80, 193, 171 }, "陸地");
    row("RadioButton1", "GroupBox1", { 8, 24, 46, 17 }, "単色");
    row("Label1", "GroupBox1", { 24, 47, 28, 13 }, "国内:");
    row("ColorBox1", "GroupBox1", { 60, 44, 125, 22 }, "");
    row("Label2", "GroupBox1", { 24, 75, 28, 13 }, "国外:");
    row("ColorBox3", "GroupBox1", { 60, 72, 125, 22 }, "");
    row("RadioButton2", "GroupBox1", { 8, 112, 49, 17 }, "階調");
    row("ComboBox1", "GroupBox1", { 60, 110, 125, 22 }, "");
    row("Button1", "GroupBox1", { 110, 137, 75, 25 }, "色画像選択");
    row("GroupBox2", "Panel2", { 496, 257, 193, 113 }, "海");
    row("RadioButton3", "GroupBox2", { 8, 24, 46, 17 }, "単色");
    row("ColorBox2", "GroupBox2", { 60, 22, 125, 22 }, "");
    row("RadioButton4", "GroupBox2", { 8, 56, 49, 17 }, "階調");
    row("ComboBox2", "GroupBox2", { 60, 54, 125, 22 }, "");
    row("Button2", "GroupBox2", { 110, 81, 75, 25 }, "色画像選択");
    row("CheckBox1", "Panel2", { 496, 392, 97, 17 }, "県境");
    row("ColorBox4", "Panel2", { 564, 390, 125, 22 }, "");
}

void MainFormTest::controlsSitWhereDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    // The names used in the rows, both as control and as parent, must all be here: at() throws for
    // a key it does not find.
    const std::map<QString, QWidget*> controls = {
        { "form", &form },
        { "Panel1", form.Panel1 },
        { "Panel2", form.Panel2 },
        { "Panel3", form.Panel3 },
        { "PaintBox1", form.PaintBox1 },
        { "Button1", form.Button1 },
        { "Button2", form.Button2 },
        { "Button3", form.Button3 },
        { "Button4", form.Button4 },
        { "GroupBox1", form.GroupBox1 },
        { "GroupBox2", form.GroupBox2 },
        { "RadioButton1", form.RadioButton1 },
        { "RadioButton2", form.RadioButton2 },
        { "RadioButton3", form.RadioButton3 },
        { "RadioButton4", form.RadioButton4 },
        { "Label1", form.Label1 },
        { "Label2", form.Label2 },
        { "ColorBox1", form.ColorBox1 },
        { "ColorBox2", form.ColorBox2 },
        { "ColorBox3", form.ColorBox3 },
        { "ColorBox4", form.ColorBox4 },
        { "ComboBox1", form.ComboBox1 },
        { "ComboBox2", form.ComboBox2 },
        { "CheckBox1", form.CheckBox1 },
    };
    const QWidget* control = controls.at(name);
    QCOMPARE(control->parentWidget(), controls.at(parent));
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(TextOf(control), text);
    QVERIFY(control->isEnabled());
}

void MainFormTest::startsWithDesignedSettings()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    QVERIFY(form.RadioButton1->isChecked());
    QVERIFY(!form.RadioButton2->isChecked());
    QVERIFY(!form.RadioButton3->isChecked());
    QVERIFY(form.RadioButton4->isChecked());
    QVERIFY(!form.CheckBox1->isChecked());

    // The land colour 0x606060 is held by the custom entry. The other three boxes stand on a named
    // entry, and their custom colour is still black.
    QCOMPARE(form.ColorBox1->currentIndex(), ColourBox::kCustomIndex);
    QCOMPARE(form.ColorBox1->Selected(), 0x606060);
    for (const ColourBox* box : { form.ColorBox2, form.ColorBox3, form.ColorBox4 }) {
        QCOMPARE(box->currentIndex(), kSilverIndex);
        QCOMPARE(box->currentText(), QStringLiteral("銀色"));
        QCOMPARE(box->Selected(), 0xC0C0C0);
        QCOMPARE(box->CustomColour(), 0x000000);
    }

    // The pickers list the built-in palettes of the engine, the first one selected.
    const std::pair<const OwnerDrawComboBox*, QStringList> pickers[] = {
        { form.ComboBox1, { "LandPalette01", "LandPalette02" } },
        { form.ComboBox2, { "SeaPalette01", "SeaPalette02" } },
    };
    for (const auto& [picker, names] : pickers) {
        // The count is checked before the names, so the loop does not ask the picker for items it
        // lacks.
        QCOMPARE(picker->count(), names.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(picker->itemText(i), names[i]);
        QCOMPARE(picker->currentIndex(), 0);
    }

    // Repaint_OK is false until a first map has been made, and until then the view shows the bare
    // panel.
    QVERIFY(!form.Map().Repaint_OK);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    QCOMPARE(ViewImage(form), PanelBackground(form));
}

void MainFormTest::tabVisitsControlsInDesignedOrder()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.show();
    // Being exposed is not enough here: QApplication::focusWidget() is null until the window is
    // active, and the key clicks below are sent to that widget.
    QVERIFY(QTest::qWaitForWindowActive(&form, kPatienceMs));
    QCOMPARE(QApplication::focusWidget(), form.ColorBox1);

    // Thirteen Tabs make one full round. The last brings the focus back to ColorBox1, where it
    // began, so a second round can start from the same place.
    const auto tabRound = [&form] {
        QList<QWidget*> visited;
        for (int i = 0; i < 13; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        return visited;
    };
    // Of each radio pair only the checked button is a stop.
    QCOMPARE(tabRound(),
             (QList<QWidget*> { form.RadioButton1, form.ComboBox1, form.Button1, form.ColorBox3, form.ColorBox2,
                                form.RadioButton4, form.ComboBox2, form.Button2, form.CheckBox1, form.Button3,
                                form.Button4, form.ColorBox4, form.ColorBox1 }));
    // Checking a button from code leaves the focus where it is and unchecks its partner, so the
    // second round begins at ColorBox1 again, with the other button of each pair as the stop.
    form.RadioButton2->setChecked(true);
    form.RadioButton3->setChecked(true);
    QCOMPARE(tabRound(),
             (QList<QWidget*> { form.RadioButton2, form.ComboBox1, form.Button1, form.ColorBox3, form.ColorBox2,
                                form.RadioButton3, form.ComboBox2, form.Button2, form.CheckBox1, form.Button3,
                                form.Button4, form.ColorBox4, form.ColorBox1 }));
}

void MainFormTest::radioGroupsAreIndependent_data()
{
    QTest::addColumn<QList<int>>("clicks");   // radio buttons 1 to 4, in order
    QTest::addColumn<QList<bool>>("checked"); // the four states afterwards
    QTest::newRow("land gradient") << QList<int> { 2 } << QList<bool> { false, true, false, true };
    QTest::newRow("sea single colour") << QList<int> { 3 } << QList<bool> { true, false, true, false };
    // The land pair is 1 and 2, the sea pair 3 and 4. From the designed state, 1 and 4 checked,
    // the clicks 2 and 3 turn each pair over without touching the other.
    QTest::newRow("both swapped") << QList<int> { 2, 3 } << QList<bool> { false, true, true, false };
    QTest::newRow("land back") << QList<int> { 2, 3, 1 } << QList<bool> { true, false, true, false };
    // A click on a checked radio button must not uncheck it, or a pair would be left with no
    // choice.
    QTest::newRow("checked clicked again") << QList<int> { 1, 4 } << QList<bool> { true, false, false, true };
}

void MainFormTest::radioGroupsAreIndependent()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QList<bool>, checked);
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    QRadioButton* const buttons[] = { form.RadioButton1, form.RadioButton2, form.RadioButton3, form.RadioButton4 };
    // The rows count the buttons from 1, the array from 0. The window is new for each row, so the
    // clicks start from the designed state.
    for (const int click : clicks)
        Click(buttons[click - 1]);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(buttons[i]->isChecked(), checked[i]);
}

void MainFormTest::createdMapAppearsInView_data()
{
    // Rows that need the sample grid are skipped when it is not there; the single-colour row runs
    // in either case.
    QTest::addColumn<bool>("needsData");
    QTest::addColumn<bool>("landGradient");
    QTest::addColumn<bool>("seaSingle");
    QTest::addColumn<int>("japanEntry");
    QTest::addColumn<int>("foreignEntry");
    QTest::addColumn<int>("seaEntry");
    QTest::addColumn<bool>("borders");
    QTest::addColumn<int>("borderEntry");
    QTest::addColumn<int>("landPalette");
    QTest::addColumn<int>("seaPalette");
    QTest::addColumn<orvane::MapSettings>("settings"); // what the engine must be given

    // Entries: 10 red, 12 yellow, 5 navy, 16 white; -1 keeps the designed one.
    QTest::newRow("single colours with borders") << false << false << true << 10 << 12 << 5 << true << 16 << 0 << 0
                                                 << orvane::MapSettings { .landSingleColour = true,
                                                                          .japanColour = kRed,
                                                                          .foreignColour = kYellow,
                                                                          .seaSingleColour = true,
                                                                          .seaColour = kNavy,
                                                                          .borders = true,
                                                                          .borderColour = kWhite };
    // No control is touched apart from clicks on buttons already checked, so this row also holds
    // the defaults of MapSettings to the window's designed state: a change in one has to be made
    // in the other.
    QTest::newRow("designed settings") << true << false << false << -1 << -1 << -1 << false << -1 << 0 << 0
                                       << orvane::MapSettings {};
    // The settings leave the palettes out; EngineMap gets them from the two palette columns, here
    // 1 for the second entry of both pickers.
    QTest::newRow("second palettes") << true << true << false << -1 << -1 << -1 << false << -1 << 1 << 1
                                     << orvane::MapSettings { .landSingleColour = false };
}

void MainFormTest::createdMapAppearsInView()
{
    QFETCH(bool, needsData);
    QFETCH(bool, landGradient);
    QFETCH(bool, seaSingle);
    QFETCH(int, japanEntry);
    QFETCH(int, foreignEntry);
    QFETCH(int, seaEntry);
    QFETCH(bool, borders);
    QFETCH(int, borderEntry);
    QFETCH(int, landPalette);
    QFETCH(int, seaPalette);
    QFETCH(orvane::MapSettings, settings);
    // A grid that is found is used by the single-colour row too, not just by those that need it.
    const QString mapData = SampleMapData();
    if (needsData && mapData.isEmpty())
        QSKIP(qPrintable(QStringLiteral("JapanMap.dat not found in %1 (set ORVANE_SHARED_DATA)")
                             .arg(QString::fromStdString(orvane::test::SharedDataDir().string()))));

    const auto window = OpenWindow(mapData);
    TOrvaneMainForm& form = *window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    // Both pairs get a click in each row, even where the wanted button is already checked, which
    // must change nothing.
    Click(landGradient ? form.RadioButton2 : form.RadioButton1);
    Click(seaSingle ? form.RadioButton3 : form.RadioButton4);
    const std::pair<ColourBox*, int> choices[] = { { form.ColorBox1, japanEntry },
                                                   { form.ColorBox3, foreignEntry },
                                                   { form.ColorBox2, seaEntry },
                                                   { form.ColorBox4, borderEntry } };
    // In the order of the columns: land at home, land abroad, sea, borders. The boxes' numbers do
    // not follow that order, ColorBox3 being the one for foreign land.
    for (const auto& [box, entry] : choices) {
        if (entry >= 0)
            box->setCurrentIndex(entry);
    }
    form.CheckBox1->setChecked(borders);
    form.ComboBox1->setCurrentIndex(landPalette);
    form.ComboBox2->setCurrentIndex(seaPalette);

    Click(form.Button3);

    QVERIFY(form.Button3->isEnabled());
    QVERIFY(form.Map().Repaint_OK);
    QVERIFY(window->dialogs->messages.empty());
    QVERIFY(window->dialogs->errors.empty());
    // The engine is given the window's own program folder, so both maps are made from the same
    // grid.
    const QImage expected = EngineMap(form.Map().AppDir, settings, landPalette, seaPalette);
    // The window's bitmap is compared first and the drawn view after it, so a failure tells
    // whether the settings reached the engine wrongly or the finished map was drawn wrongly.
    QCOMPARE(ToQImage(form.Map().BaseBitmap), expected);
    const QImage shown = ViewImage(form);
    QCOMPARE(shown, expected);

    // Settings changed afterwards wait for the next press.
    form.ColorBox2->setCurrentIndex(1);
    Click(form.RadioButton3);
    form.CheckBox1->setChecked(!borders);
    // The view is painted anew, so this would show a paint handler that read the controls instead
    // of the finished map.
    form.update();
    QCOMPARE(ViewImage(form), shown);
}

void MainFormTest::failedCreateEnablesButtonAgain_data()
{
    QTest::addColumn<bool>("mapBefore");
    QTest::newRow("first map") << false;
    QTest::newRow("after a map") << true;
}

// Run once with an empty view and once with a map in it: a failed create must leave either as it
// was, and the button ready for another try.
void MainFormTest::failedCreateEnablesButtonAgain()
{
    QFETCH(bool, mapBefore);
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.show();
    // Active, not just exposed, as the focus is checked further down.
    QVERIFY(QTest::qWaitForWindowActive(&form, kPatienceMs));
    if (mapBefore)
        Click(form.Button3);
    // The bare panel in the first row, the finished map in the second.
    const QImage before = ViewImage(form);

    // With no sea palette selected, the sea pass fails.
    form.ComboBox2->setCurrentIndex(-1);
    Click(form.Button3);

    // Index -1 is how the picker says that nothing is selected, and it turns up in the message.
    // The designed sea setting is the gradient, so the palette is really asked for.
    QCOMPARE(window->dialogs->ErrorTexts(), QStringList { "リストのインデックスが範囲を超えています (-1)" });
    QVERIFY(window->dialogs->errors.front().ownerShown);
    QVERIFY(form.Button3->isEnabled());
    // Qt moves the focus away from a widget that is disabled, so a button disabled for the time of
    // the work needs the focus given back.
    QCOMPARE(QApplication::focusWidget(), form.Button3);
    // The failure neither sets the flag for a map that was not finished nor clears it for the one
    // still shown.
    QCOMPARE(form.Map().Repaint_OK, mapBefore);
    QCOMPARE(ViewImage(form), before);

    // And it still works.
    form.ComboBox2->setCurrentIndex(0);
    Click(form.Button3);
    // Still the one error from before: the second press added none.
    QCOMPARE(window->dialogs->errors.size(), std::size_t { 1 });
    QVERIFY(form.Map().Repaint_OK);
}

void MainFormTest::saveWritesUserMapBesideExecutable()
{
    // The program's own window takes the executable's folder as its program folder.
    QCOMPARE(QString::fromStdString(TOrvaneMainForm().Map().AppDir), QCoreApplication::applicationDirPath());

    // This test saves into the folder of the test program itself, so a map that was already there
    // has to survive it.
    const QString userMap = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("UserMap.png"));
    QFile earlier(userMap);
    const QByteArray earlierBytes = earlier.open(QIODevice::ReadOnly) ? earlier.readAll() : QByteArray();
    earlier.close();
    // A failed QCOMPARE returns from the function at once, so the earlier file is put back by a
    // guard that runs on every way out, not by code at the end.
    const auto restore = qScopeGuard([&] {
        QFile::remove(userMap);
        QFile file(userMap);
        if (!earlierBytes.isEmpty() && file.open(QIODevice::WriteOnly))
            file.write(earlierBytes);
    });
    // With no file left, the picture read below can only come from this test's own save.
    QFile::remove(userMap);

    const auto window = OpenWindow({}, QCoreApplication::applicationDirPath());
    TOrvaneMainForm& form = *window->form;
    // Before any map the file is all white.
    Click(form.Button4);
    // A file that is missing or unreadable gives a null image of size 0 x 0, so the size check
    // covers the save itself too.
    QImage saved(userMap);
    QCOMPARE(saved.size(), QSize(480, 485));
    QImage white(480, 485, QImage::Format_RGB32);
    white.fill(Qt::white);
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), white);

    Click(form.Button3);
    Click(form.Button4);
    // The second save goes over the first file, so the white picture must be gone.
    QVERIFY(saved.load(userMap));
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), ToQImage(form.Map().BaseBitmap));
    QVERIFY(window->dialogs->errors.empty());
    QVERIFY(window->dialogs->messages.empty());
}

void MainFormTest::saveErrorGoesToErrorBox()
{
    // The parent folder exists, but "gone" is never made in it, so the file cannot be created
    // there whatever the user's rights.
    QTemporaryDir parent;
    const QString missing = parent.filePath(QStringLiteral("gone"));
    const auto window = OpenWindow({}, missing);
    Click(window->form->Button4);
    // The reason loses its "。" in the message, and the box adds the ".".
    QCOMPARE(
        window->dialogs->ErrorTexts(),
        QStringList { QStringLiteral("ファイル \"%1/UserMap.png\" を作成できません。指定されたパスが見つかりません.")
                          .arg(missing) });
    QVERIFY(window->dialogs->messages.empty());
}

// Each new map is encoded while the user looks at it; a save writes that file, whether the
// encode is done or still running, and never the file of an earlier map.
void MainFormTest::saveWritesTheMapEncodedInTheBackground()
{
    const auto window = OpenWindow(SharedGridOrNone());
    TOrvaneMainForm& form = *window->form;
    const QString userMap = window->folder.filePath(QStringLiteral("UserMap.png"));
    // How many saves at once really found the encoder busy; it decides just the warning at the
    // end, as the timing differs between machines.
    int savedWhileEncoding = 0;
    struct Step {
        const char* what;
        int creates; // clicks on 地図作成 in quick succession, each with other settings
        bool waitForEncode;
    };
    const Step kSteps[] = {
        { "save at once", 1, false },
        { "save once encoded", 1, true },
        { "two creates, save at once", 2, false },
        { "two creates, save once encoded", 2, true },
        { "five creates, save at once", 5, false },
    };
    // Counts the creates through all the steps, 1 + 1 + 2 + 2 + 5 = 11. Odd ones take the land
    // gradient, even ones the single colour, and each third has borders, so neighbouring creates
    // differ in their settings and a file left from the one before can be told apart.
    int change = 0;
    for (const Step& step : kSteps) {
        for (int i = 0; i < step.creates; ++i) {
            (++change % 2 ? form.RadioButton2 : form.RadioButton1)->setChecked(true);
            // The first three creates are: gradient without borders, single colour without
            // borders, gradient with borders.
            form.CheckBox1->setChecked(change % 3 == 0);
            Click(form.Button3);
        }
        if (step.waitForEncode)
            QTRY_VERIFY_WITH_TIMEOUT(form.Encoder().Idle(), kPatienceMs);
        else
            savedWhileEncoding += form.Encoder().Idle() ? 0 : 1;
        // With the encoder busy, this click has to wait for the encode of the newest map; when
        // several were asked for in a row, the results of the earlier ones must not be written.
        Click(form.Button4);
        // The bitmap is encoded afresh and the files are compared as bytes, which relies on the
        // encoder giving the same file for the same picture.
        QVERIFY2(FileBytes(userMap) == EncodedNow(form.Map().BaseBitmap), step.what);
    }
    QVERIFY(window->dialogs->errors.empty());
    // The encodes take milliseconds, the clicks microseconds: the saves at once did not wait.
    if (savedWhileEncoding == 0)
        qWarning("every encode had finished before its save; the waiting path went untried");
}

// There is nothing to compare at the end: a hang or a crash is the failure.
void MainFormTest::closingDuringAnEncodeNeitherHangsNorCrashes()
{
    const QString grid = SharedGridOrNone();
    // Where the encode stands when the window goes is a matter of chance, so the run is repeated
    // to catch different moments.
    for (int i = 0; i < 10; ++i) {
        const auto window = OpenWindow(grid);
        window->form->show();
        Click(window->form->Button3);
        window->form->close();
        // The form is destroyed straight after the click, while its folder and scripted dialogs,
        // held by the window object, are still there.
        window->form.reset();
    }
}

void MainFormTest::importsPalette_data()
{
    QTest::addColumn<bool>("land");
    QTest::addColumn<QString>("file"); // "" cancels the dialog
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("newName"); // "" when nothing is added

    const QString sizeMessage = QString::fromUtf8("画像ファイルは幅256px、高さ12pxのみです。");
    const QString notPng = QString::fromUtf8("PNG 形式の画像ファイルではありません。");
    // The extension in capitals is to be taken as well. The new name repeats one in the list
    // because names are numbered by the list's length, 2 at this point;
    // importsNumberNamesByListLength follows this further.
    QTest::newRow("land palette") << true << "good.PNG"
                                  << ""
                                  << "LandPalette02";
    QTest::newRow("sea palette") << false << "good.PNG"
                                 << ""
                                 << "SeaPalette02";
    // One pixel too narrow here and one too tall in the next row: both sizes must match exactly.
    QTest::newRow("land 255 x 12") << true << "narrow.png" << sizeMessage << "";
    QTest::newRow("sea 256 x 13") << false << "tall.png" << sizeMessage << "";
    QTest::newRow("land not a PNG file") << true << "text.png" << notPng << "";
    QTest::newRow("sea not a PNG file") << false << "text.png" << notPng << "";
    QTest::newRow("land GMT colour table") << true << "solid.cpt"
                                           << ""
                                           << "LandPalette02";
    QTest::newRow("sea gdaldem colour file") << false << "solid.txt"
                                             << ""
                                             << "SeaPalette02";
    QTest::newRow("land broken colour table")
        << true << "broken.cpt"
        << QString::fromUtf8("ファイル {file} のカラーテーブルの 1 行目を読めません: 色 \"nocolour\" を解釈できません")
        << "";
    QTest::newRow("land cancelled") << true << ""
                                    << ""
                                    << "";
}

void MainFormTest::importsPalette()
{
    QFETCH(bool, land);
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(QString, newName);

    QTemporaryDir files;
    // Opaque, with the parts 0x33 = 51, 0x66 = 102 and 0x99 = 153, the decimal numbers written
    // into the colour tables below.
    constexpr QRgb kPaletteColour = 0xFF336699;
    const auto solid = [](int) { return kPaletteColour; };
    WritePng(files.filePath(QStringLiteral("good.PNG")), 256, 12, solid);
    WritePng(files.filePath(QStringLiteral("narrow.png")), 255, 12, solid);
    WritePng(files.filePath(QStringLiteral("tall.png")), 256, 13, solid);
    // The QVERIFY in here returns from the lambda alone; the test itself goes on after a file that
    // could not be written.
    const auto writeText = [&](const char* name, const char* content) {
        QFile text(files.filePath(QString::fromLatin1(name)));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(content);
    };
    writeText("text.png", "not an image\n");
    // The same colour as the PNG palettes, 0x336699, in a GMT table and in a gdaldem file.
    writeText("solid.cpt", "0 51/102/153 5000 51/102/153\n");
    // A line of this format has one height and its colour, so a single colour takes two lines; the
    // GMT line above has both ends of its range in one.
    writeText("solid.txt", "-9000 51 102 153\n0 51 102 153\n");
    writeText("broken.cpt", "0 nocolour 5000 red\n");

    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    OwnerDrawComboBox* const picker = land ? form.ComboBox1 : form.ComboBox2;
    const orvane::PaletteList& list = land ? form.Map().LandPalettes : form.Map().SeaPalettes;
    // The second entry, so that a picker left alone (1) differs from one set back to the start (0)
    // and from one moved to the new palette (2).
    picker->setCurrentIndex(1);
    const QString path = file.isEmpty() ? QString() : files.filePath(file);
    // No file at all is how the scripted dialog answers when the user cancels.
    window->dialogs->files.push_back(path.isEmpty() ? std::nullopt : std::optional(path));

    Click(land ? form.Button1 : form.Button2);

    QCOMPARE(window->dialogs->fileDialogsOpened, 1);
    // A file that cannot be used is told as a message, not as an error. The path is put in for
    // {file} here, as the temporary folder has no name until the test runs.
    QCOMPARE(window->dialogs->MessageTexts(),
             message.isEmpty() ? QStringList()
                               : QStringList { QString(message).replace(QStringLiteral("{file}"), path) });
    QVERIFY(window->dialogs->errors.empty());
    // The radio buttons stay as they were.
    QVERIFY(form.RadioButton1->isChecked());
    QVERIFY(form.RadioButton4->isChecked());
    // Refused or cancelled: neither the picker nor the engine's list has grown, and the selection
    // has not moved.
    if (newName.isEmpty()) {
        QCOMPARE(picker->count(), 2);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(picker->currentIndex(), 1);
        return;
    }
    // The picker and the engine's list must grow together, as an index in one is used for the
    // other.
    QCOMPARE(picker->count(), 3);
    QCOMPARE(list.Count(), 3);
    QCOMPARE(picker->currentIndex(), 2);
    QCOMPARE(QString::fromStdString(list.Item(2).name), newName);
    QCOMPARE(picker->itemText(2), newName);
    // The dialog starts from the chosen file next time.
    QCOMPARE(form.OpenFileDialog().selectedFiles(), QStringList { path });
    // The closed picker shows the new strip.
    const QImage field = picker->grab().toImage();
    // The strip has one colour all over, so any pixel of it would do; the centre keeps clear of
    // the field's edges.
    QCOMPARE(field.pixel(picker->FieldRowRect().center()), kPaletteColour);
    // The next map takes the new palette.
    Click(form.Button3);
    // The picker's index reaches the engine's list with the press. That goes for land too,
    // although the land is still set to a single colour there.
    QCOMPARE(list.Selected(), 2);
}

// A new palette's number is the length of the list before it is added, so the first import repeats
// LandPalette02, the second is LandPalette03, and so on.
void MainFormTest::importsNumberNamesByListLength()
{
    QTemporaryDir files;
    const QString path =
        WritePng(files.filePath(QStringLiteral("p.png")), 256, 12, [](int x) { return qRgb(x, x, x); });
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    // The same file may be imported again and again; nine times take the list from 2 entries to
    // 11.
    for (int i = 0; i < 9; ++i) {
        window->dialogs->files.push_back(path);
        Click(form.Button1);
    }
    QStringList expected { "LandPalette01", "LandPalette02" };
    // The 0 is a fixed part of the name, not padding: the last import, with ten palettes in the
    // list, is LandPalette010.
    for (int count = 2; count < 11; ++count)
        expected << QStringLiteral("LandPalette0%1").arg(count);
    QStringList names;
    for (int i = 0; i < form.ComboBox1->count(); ++i)
        names << form.ComboBox1->itemText(i);
    QCOMPARE(names, expected);
    QCOMPARE(form.ComboBox1->currentIndex(), 10);
    // Imports for the land leave the sea's list alone.
    QCOMPARE(form.ComboBox2->count(), 2);
}

void MainFormTest::openDialogMatchesPngWithoutRegardToCase()
{
    // A folder away from the churn of /tmp that other tests make, kept as the last palette
    // folder, so that the dialog's first listing is of it: a second folder asked for while the
    // first is still being listed can be lost under load.
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
        QSKIP("keeps a folder in the settings: run it with XDG_CONFIG_HOME set, as ctest does");
    QTemporaryDir folder(QDir::current().filePath(QStringLiteral("palette-files-XXXXXX")));
    QVERIFY(folder.isValid());
    // The files are empty: the dialog goes by their names, not by what is in them.
    for (const char* name : { "upper.PNG", "lower.png", "other.txt" }) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Done before the window opens. A file's path is given, and the dialog is expected to start in
    // the folder that holds it.
    RememberedFolders::Load().Remember(RememberedFolders::Dialog::kPaletteImport,
                                       folder.filePath(QStringLiteral("lower.png")));
    const auto window = OpenWindow();
    QFileDialog& dialog = window->form->OpenFileDialog();
    // The designed filter first, then colour tables.
    QCOMPARE(dialog.nameFilters(), (QStringList { "画像ファイル (*.png)", "カラーテーブル (*.cpt *.txt *.clr)" }));
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    QVERIFY(!dialog.testOption(QFileDialog::ReadOnly));
    // Canonical paths, since the same folder can be spelt in two ways when a link is on the way to
    // it.
    QCOMPARE(QFileInfo(dialog.directory().path()).canonicalFilePath(), QFileInfo(folder.path()).canonicalFilePath());

    // The model behind Qt's own file dialog, found among the dialog's children; it holds the rows
    // with the filter applied.
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    // The model fills in the background, and rows arriving elsewhere move the folder's index.
    // Asking again each time: a listing lost in a busy moment is not waited for in vain.
    const auto listed = [&] {
        const QModelIndex index = model->index(folder.path());
        if (model->canFetchMore(index))
            model->fetchMore(index);
        // Two rows are enough: where other.txt is hidden there are no more than the two PNG files,
        // and where it is greyed out there are three.
        return model->rowCount(index) >= 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(listed(), kPatienceMs);
    const QModelIndex parent = model->index(folder.path());
    // Depending on the system, files that do not match are hidden or greyed out.
    QStringList offered;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // A greyed-out file has a row but is not enabled, so this gives the same list on both
        // kinds of system.
        if (model->flags(index).testFlag(Qt::ItemIsEnabled) && !model->isDir(index))
            offered << model->fileName(index);
    }
    offered.sort();
    QCOMPARE(offered, (QStringList { "lower.png", "upper.PNG" }));
}

void MainFormTest::startupReportsUnreadableMapData_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("reported");
    // Having no map data is an ordinary start, and a folder of that name counts as having none;
    // something there that is neither a folder nor a regular file is reported.
    QTest::newRow("no file") << "none" << false;
    QTest::newRow("folder of that name") << "folder" << false;
    // A plain open of a FIFO for reading blocks until somebody writes to it, so this row also
    // shows that the window does not hang at startup.
    QTest::newRow("unreadable file") << "fifo" << true;
}

void MainFormTest::startupReportsUnreadableMapData()
{
    QFETCH(QString, kind);
    QFETCH(bool, reported);
    QTemporaryDir folder;
    const QString mapData = folder.filePath(QStringLiteral("JapanMap.dat"));
    if (kind == "folder")
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("JapanMap.dat")));
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(mapData).constData(), 0600), 0);

    // The grid argument stays empty: the window has to find JapanMap.dat, whatever it is, in its
    // program folder.
    const auto window = OpenWindow({}, folder.path());
    const ScriptedDialogs& dialogs = *window->dialogs;
    QVERIFY(dialogs.errors.empty());
    if (!reported) {
        QVERIFY(dialogs.messages.empty());
        return;
    }
    QCOMPARE(dialogs.MessageTexts(),
             QStringList { QStringLiteral("ファイル %1 は開けません。 通常のファイルではありません。 ").arg(mapData) });
    // The message comes while the window is being made, before it is shown, unlike the error of a
    // failed create.
    QVERIFY(!dialogs.messages.front().ownerShown);
    // The window opens all the same, and maps are made from a grid at sea level.
    window->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window->form.get()));
    Click(window->form->Button3);
    QVERIFY(window->form->Map().Repaint_OK);
}

QTEST_MAIN(MainFormTest)
#include "window_test.moc"
