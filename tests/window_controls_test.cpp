// The window's parts on their own: the program title, the message and error boxes, the colour
// pickers, the palette strips, Japanese texts and the font.
#include "application_setup.h"
#include "colour_box.h"
#include "guarded.h"
#include "owner_draw_combo_box.h"
#include "palette_strip.h"
#include "program_title.h"
#include "radio_button.h"
#include "window_test_support.h"

#include "core/error.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

orvane::Bitmap BitmapOf(const QImage& image)
{
    orvane::Bitmap bitmap(image.width(), image.height(), orvane::PixelFormat::k32Bit);
    for (int y = 0; y < image.height(); ++y) {
        const auto row = bitmap.Row32(y);
        for (int x = 0; x < image.width(); ++x)
            row[static_cast<std::size_t>(x)] = image.pixel(x, y) & 0xFFFFFF;
    }
    return bitmap;
}

QImage Canvas(QSize size, QColor background)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

constexpr QRgb kBackground = 0xFF102030;
constexpr QRgb kHighlight = 0xFF0078D7;
constexpr QRgb kLeft = 0xFFFF0000; // left half of the test palette
constexpr QRgb kRight = 0xFF0000FF;

// What one row of a palette picker looks like where the strip and its margins meet.
struct RowProbe {
    const char* name;
    QRect rect;
    OwnerDrawState state;
    QRgb margin; // the colour round the strip
};

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void programTitleComesFromFileName_data();
    void programTitleComesFromFileName();
    void errorBoxAddsFullStop_data();
    void errorBoxAddsFullStop();
    void guardedShowsEscapedErrors();
    void boxesHaveTitleIconAndOneButton();
    void realMessageBoxReturnsOnOk();
    void realColourDialogIsPresetToColour_data();
    void realColourDialogIsPresetToColour();
    void realFileDialogGivesChosenPath();
    void realFileDialogLeavesNoCompletionListBehind();
    void qtTextsAreJapanese();
    void windowFontShowsJapanese();
    void colourPickerListsTwentyOneEntries();
    void colourPickerStartsOnDesignedColour();
    void customEntryOpensColourDialog_data();
    void customEntryOpensColourDialog();
    void colourPickerDrawsSwatchAndName();
    void paletteStripFillsRowLessMargins();
    void paletteStripAveragesWholeImage();
    void paletteStripIgnoresErrors();
    void pickerDrawsClosedFieldThroughHandler();
    void onlyCheckedRadioButtonIsTabStop();
};

void ControlsTest::programTitleComesFromFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/opt/orvane/Orvane"
                           << "Orvane";
    QTest::newRow("upper case with extension") << "C:/Tools/ORVANE.EXE"
                                               << "Orvane";
    QTest::newRow("cut at the first dot") << "/usr/bin/Orvane.Map.bin"
                                          << "Orvane";
    QTest::newRow("first letter kept") << "orvane"
                                       << "orvane";
    QTest::newRow("folder dots ignored") << "/a.b/MyTool"
                                         << "Mytool";
    QTest::newRow("leading dot") << "/x/.hidden"
                                 << "";
}

void ControlsTest::programTitleComesFromFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ProgramTitleOf(path), title);
}

void ControlsTest::errorBoxAddsFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "abc"
                            << "abc.";
    QTest::newRow("full stop") << "abc."
                               << "abc.";
    QTest::newRow("ideographic full stop") << "できません。"
                                           << "できません。.";
    QTest::newRow("Japanese letter") << "見つかりません"
                                     << "見つかりません.";
    QTest::newRow("closing parenthesis") << "範囲を超えています (-1)"
                                         << "範囲を超えています (-1)";
    QTest::newRow("hyphen, just below") << "a-"
                                        << "a-";
    QTest::newRow("slash, just above") << "a/"
                                       << "a/.";
    QTest::newRow("trailing blank") << "開けません。 "
                                    << "開けません。 ";
}

void ControlsTest::errorBoxAddsFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

void ControlsTest::guardedShowsEscapedErrors()
{
    ScriptedDialogs dialogs;
    bool after = false;
    Guarded(dialogs, nullptr, [&] {
        throw orvane::Error("作成できません");
        after = true;
    });
    Guarded(dialogs, nullptr, [] { throw 42; });
    Guarded(dialogs, nullptr, [] {});
    QVERIFY(!after);
    QCOMPARE(dialogs.ErrorTexts(), (QStringList { "作成できません.", "" }));
    QVERIFY(dialogs.messages.empty());
}

void ControlsTest::boxesHaveTitleIconAndOneButton()
{
    const QString title = ProgramTitleOf(QCoreApplication::applicationFilePath());
    QCOMPARE(title, QStringLiteral("window_controls_test"));
    const QString text = QStringLiteral("<b>a.png</b> は開けません。");
    const std::pair<std::unique_ptr<QMessageBox>, QMessageBox::Icon> boxes[] = {
        { MakeMessageBox(nullptr, text), QMessageBox::NoIcon },
        { MakeErrorBox(nullptr, text), QMessageBox::Critical },
    };
    for (const auto& [box, icon] : boxes) {
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(box->icon(), icon);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->buttons().size(), 1);
    }
}

void ControlsTest::realMessageBoxReturnsOnOk()
{
    QtDialogs dialogs;
    QStringList seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen << box->windowTitle() << box->text() << box->buttons().front()->text();
        box->buttons().front()->click();
    });
    dialogs.ShowMessage(nullptr, QStringLiteral("画像ファイルは幅256px、高さ12pxのみです。"));
    QCOMPARE(seen, (QStringList { "window_controls_test", "画像ファイルは幅256px、高さ12pxのみです。", "OK" }));
}

void ControlsTest::realColourDialogIsPresetToColour_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void ControlsTest::realColourDialogIsPresetToColour()
{
    QFETCH(bool, confirm);
    const QColor preset(0x60, 0x60, 0x60);
    const QColor chosen(0x12, 0x34, 0x56);
    QColor shown;
    QColor firstSlot;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        shown = dialog->currentColor();
        firstSlot = QColorDialog::customColor(0);
        dialog->setCurrentColor(chosen);
        confirm ? dialog->accept() : dialog->reject();
    });
    const std::optional<QColor> answer = QtDialogs().ChooseColour(nullptr, preset);
    QCOMPARE(shown, preset);
    QCOMPARE(firstSlot, preset);
    QCOMPARE(answer, confirm ? std::optional(chosen) : std::nullopt);
}

void ControlsTest::realFileDialogGivesChosenPath()
{
    QTemporaryDir folder;
    const QString path = WritePng(folder.filePath(QStringLiteral("p.png")), 256, 12, [](int) { return 0xFF000000u; });
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    for (const bool confirm : { true, false }) {
        QTimer::singleShot(0, [&] {
            QCOMPARE(QApplication::activeModalWidget(), &dialog);
            dialog.selectFile(path);
            QDialog& base = dialog; // accept() is protected in QFileDialog
            confirm ? base.accept() : base.reject();
        });
        QCOMPARE(QtDialogs().ChooseFile(dialog), confirm ? std::optional(path) : std::nullopt);
    }
}

// A path typed into the file dialog and accepted with Enter while its completion list is open
// (where the window manager keeps the keys with the line, Enter closes the dialog, not the list):
// the list must close with the dialog, or it stays over the window and takes the next click.
void ControlsTest::realFileDialogLeavesNoCompletionListBehind()
{
    QTemporaryDir folder;
    const QString path =
        WritePng(folder.filePath(QStringLiteral("palette-a.png")), 256, 12, [](int) { return 0xFF000000u; });
    WritePng(folder.filePath(QStringLiteral("palette-b.png")), 256, 12, [](int) { return 0xFF000000u; });
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(folder.path());
    QCompleter* completer = nullptr;
    bool listShown = false;
    QTimer::singleShot(0, [&] {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        completer = name->completer();
        QVERIFY(completer);
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("palette-"));
        // The folder is read in the background; the list opens once its names are in, which on a
        // busy machine may take seconds.
        for (QDeadlineTimer patience(kPatienceMs); !completer->popup()->isVisible() && !patience.hasExpired();) {
            QTest::qWait(20);
            completer->complete();
        }
        listShown = completer->popup()->isVisible();
        QTest::keyClicks(name, QStringLiteral("a.png"));
        static_cast<QDialog&>(dialog).done(QDialog::Accepted); // done() is protected in QFileDialog
    });
    const std::optional<QString> chosen = QtDialogs().ChooseFile(dialog);
    QVERIFY(chosen);
    QCOMPARE(*chosen, path);
    QVERIFY2(listShown, "the completion list never opened, so the test shows nothing");
    QVERIFY(!completer->popup()->isVisible());
}

void ControlsTest::qtTextsAreJapanese()
{
    if (!InstallJapaneseTranslations(*QCoreApplication::instance()))
        QSKIP("Qt's Japanese translations (qtbase_ja.qm) are not installed");
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    QCOMPARE(QLocale().language(), QLocale::Japanese);
}

void ControlsTest::windowFontShowsJapanese()
{
    const QFont font = WindowFont();
    QCOMPARE(font.pixelSize(), 11);
    const QStringList families = font.families();
    QVERIFY(!families.isEmpty());
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    if (japanese.isEmpty())
        QSKIP("no font with Japanese glyphs is installed");
    QVERIFY2(std::any_of(families.begin(), families.end(), [&](const QString& f) { return japanese.contains(f); }),
             qPrintable(families.join(", ")));
    if (QFontDatabase::families().contains("Tahoma"))
        QCOMPARE(families.front(), QStringLiteral("Tahoma"));
}

void ControlsTest::colourPickerListsTwentyOneEntries()
{
    ScriptedDialogs dialogs;
    ColourBox box(dialogs);
    const std::pair<const char*, orvane::TColor> expected[] = {
        { "カスタム...", 0x000000 },   { "黒色", 0x000000 },     { "栗色", 0x000080 },
        { "緑色", 0x008000 },          { "オリーブ", 0x008080 }, { "ネイビー", 0x800000 },
        { "紫色", 0x800080 },          { "ティール", 0x808000 }, { "灰色", 0x808080 },
        { "銀色", 0xC0C0C0 },          { "赤色", 0x0000FF },     { "ライム", 0x00FF00 },
        { "黄色", 0x00FFFF },          { "青色", 0xFF0000 },     { "赤紫色", 0xFF00FF },
        { "アクア", 0xFFFF00 },        { "白色", 0xFFFFFF },     { "マネー グリーン", 0xC0DCC0 },
        { "スカイ ブルー", 0xF0CAA6 }, { "クリーム", 0xF0FBFF }, { "ミディアム グレー", 0xA4A0A0 },
    };
    QCOMPARE(box.count(), 21);
    for (int i = 0; i < box.count(); ++i) {
        QCOMPARE(box.itemText(i), QString::fromUtf8(expected[i].first));
        QCOMPARE(box.ColourAt(i), expected[i].second);
    }
    QCOMPARE(box.maxVisibleItems(), 8);
    box.showPopup();
    QCOMPARE(box.view()->sizeHintForRow(0), 16);
    box.hidePopup();
    // Red sits in the low byte of a colour value.
    QCOMPARE(QColorOf(0xF0CAA6), QColor(166, 202, 240));
    QCOMPARE(TColorOf(QColor(166, 202, 240)), 0xF0CAA6);
}

void ControlsTest::colourPickerStartsOnDesignedColour()
{
    ScriptedDialogs dialogs;
    ColourBox box(dialogs);
    box.SetDesignedColour(0xC0C0C0);
    QCOMPARE(box.currentIndex(), 9);
    QCOMPARE(box.CustomColour(), 0x000000);
    box.SetDesignedColour(0x606060);
    QCOMPARE(box.currentIndex(), 0);
    QCOMPARE(box.CustomColour(), 0x606060);
    QCOMPARE(box.Selected(), 0x606060);
}

void ControlsTest::customEntryOpensColourDialog_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<bool>("confirm"); // OK with a new colour, else Cancel
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("index");    // selected afterwards
    QTest::addColumn<int>("selected"); // colour afterwards

    QTest::newRow("list, Enter, OK") << "list enter" << 9 << true << true << 0 << 0x123456;
    QTest::newRow("list, Enter, Cancel") << "list enter" << 9 << false << true << 0 << 0x606060;
    QTest::newRow("list, mouse, OK") << "list click" << 5 << true << true << 0 << 0x123456;
    QTest::newRow("list, again on custom, OK") << "list enter" << 0 << true << true << 0 << 0x123456;
    QTest::newRow("closed, Enter on custom, OK") << "closed enter" << 0 << true << true << 0 << 0x123456;
    QTest::newRow("closed, Enter elsewhere") << "closed enter" << 9 << true << false << 9 << 0xC0C0C0;
    QTest::newRow("closed, arrow key") << "closed up" << 1 << true << false << 0 << 0x606060;
    QTest::newRow("closed, Home key") << "closed home" << 9 << true << false << 0 << 0x606060;
}

void ControlsTest::customEntryOpensColourDialog()
{
    QFETCH(QString, how);
    QFETCH(int, startIndex);
    QFETCH(bool, confirm);
    QFETCH(bool, opens);
    QFETCH(int, index);
    QFETCH(int, selected);

    ScriptedDialogs dialogs;
    dialogs.colours.push_back(confirm ? std::optional(QColor(0x56, 0x34, 0x12)) : std::nullopt);
    QWidget window;
    window.resize(200, 100);
    auto* box = new ColourBox(dialogs, &window);
    box->setGeometry(10, 10, 125, 22);
    box->SetDesignedColour(0x606060);
    box->setCurrentIndex(startIndex);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, kPatienceMs));
    box->setFocus();

    if (how.startsWith("list")) {
        box->showPopup();
        QAbstractItemView* list = box->view();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kPatienceMs);
        list->setCurrentIndex(list->model()->index(ColourBox::kCustomIndex, 0));
        if (how == "list enter") {
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            const QPoint centre = list->visualRect(list->currentIndex()).center();
            QTest::mouseMove(list->viewport(), centre);
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), kPatienceMs);
    } else if (how == "closed enter") {
        QTest::keyClick(box, Qt::Key_Return);
    } else {
        QTest::keyClick(box, how == "closed up" ? Qt::Key_Up : Qt::Key_Home);
    }

    QCOMPARE(dialogs.colourPresets.size(), std::size_t { opens });
    if (opens)
        QCOMPARE(dialogs.colourPresets.front(), QColor(0x60, 0x60, 0x60));
    QCOMPARE(box->currentIndex(), index);
    QCOMPARE(box->Selected(), selected);
}

void ControlsTest::colourPickerDrawsSwatchAndName()
{
    ScriptedDialogs dialogs;
    ColourBox box(dialogs);
    box.SetDesignedColour(0x606060);
    const QRect row(0, 0, 121, 16);
    const QPalette& colours = box.palette();
    for (const bool selected : { false, true }) {
        QImage image = Canvas(row.size(), Qt::magenta);
        QPainter painter(&image);
        box.DrawRow(painter, 0, row, { .selected = selected });
        painter.end();
        const QColor background = selected ? colours.color(QPalette::Highlight) : colours.color(QPalette::Base);
        QCOMPARE(QColor(image.pixel(120, 0)), background);
        QCOMPARE(image.pixel(8, 8), qRgb(0x60, 0x60, 0x60)); // inside the swatch
        QCOMPARE(image.pixel(1, 8), qRgb(0, 0, 0));          // its frame
        // The name is drawn right of the swatch.
        bool text = false;
        for (int x = 20; x < 80 && !text; ++x) {
            for (int y = 2; y < 14 && !text; ++y)
                text = QColor(image.pixel(x, y)) != background;
        }
        QVERIFY(text);
    }
}

void ControlsTest::paletteStripFillsRowLessMargins()
{
    // Left half red, right half blue, so the strip's two ends are known exactly.
    orvane::PaletteList list;
    QImage palette(256, 12, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 12; ++y)
            palette.setPixel(x, y, x < 128 ? kLeft : kRight);
    }
    list.Append("test", BitmapOf(palette));

    const RowProbe probes[] = {
        { "plain row", { 0, 0, 125, 16 }, {}, kBackground },
        { "selected row of the open list", { 0, 16, 123, 16 }, { .selected = true }, kHighlight },
        { "selected field of the closed picker",
          { 3, 3, 100, 16 },
          { .selected = true, .focused = true, .comboBoxEdit = true },
          kBackground },
    };
    for (const RowProbe& probe : probes) {
        const QByteArray trace = probe.name;
        QImage image = Canvas({ 140, 40 }, kBackground);
        QPainter painter(&image);
        DrawPaletteStrip(list, painter, 0, probe.rect, probe.state, QColor::fromRgb(kHighlight));
        painter.end();

        const QRect strip(probe.rect.left() + 2, probe.rect.top() + 2, probe.rect.width() - 4, 12);
        QVERIFY2(image.pixel(strip.topLeft()) == kLeft, trace);
        QVERIFY2(image.pixel(strip.bottomLeft()) == kLeft, trace);
        QVERIFY2(image.pixel(strip.topRight()) == kRight, trace);
        QVERIFY2(image.pixel(strip.bottomRight()) == kRight, trace);
        // Two pixels of margin on every side, then nothing outside the row.
        for (const QPoint margin : { strip.topLeft() - QPoint(1, 1), strip.topLeft() - QPoint(2, 2),
                                     strip.bottomRight() + QPoint(1, 1), strip.bottomRight() + QPoint(2, 2) })
            QVERIFY2(image.pixel(margin) == probe.margin, trace);
        QVERIFY2(image.pixel(probe.rect.bottomRight() + QPoint(1, 1)) == kBackground, trace);
    }
}

void ControlsTest::paletteStripAveragesWholeImage()
{
    // Black and white columns average to grey; rows keep their own colours.
    orvane::PaletteList list;
    QImage palette(256, 12, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 12; ++y)
            palette.setPixel(x, y, y < 6 ? (x % 2 ? 0xFFFFFFFF : 0xFF000000) : 0xFF00FF00);
    }
    list.Append("stripes", BitmapOf(palette));
    QImage image = Canvas({ 125, 16 }, kBackground);
    QPainter painter(&image);
    DrawPaletteStrip(list, painter, 0, { 0, 0, 125, 16 }, {}, Qt::blue);
    painter.end();
    for (int x = 4; x < 119; ++x) {
        const int grey = qRed(image.pixel(x, 4));
        QVERIFY2(grey > 64 && grey < 192, qPrintable(QStringLiteral("x %1: %2").arg(x).arg(grey)));
        QCOMPARE(image.pixel(x, 2 + 10), 0xFF00FF00);
    }
}

void ControlsTest::paletteStripIgnoresErrors()
{
    orvane::PaletteList list;
    QImage image = Canvas({ 125, 16 }, kBackground);
    QPainter painter(&image);
    // No item 3, and no image once released: the row keeps what was drawn before the fault.
    DrawPaletteStrip(list, painter, 3, { 0, 0, 125, 16 }, { .selected = true }, QColor::fromRgb(kHighlight));
    list.Append("released", orvane::Bitmap(256, 12, orvane::PixelFormat::k32Bit));
    list.FreeImages();
    DrawPaletteStrip(list, painter, 0, { 0, 0, 125, 16 }, {}, QColor::fromRgb(kHighlight));
    painter.end();
    QCOMPARE(image.pixel(60, 8), kHighlight);
}

void ControlsTest::pickerDrawsClosedFieldThroughHandler()
{
    struct Call {
        int index;
        QRect rect;
        bool comboBoxEdit;
        bool selected;
        bool focused;
    };
    std::vector<Call> calls;
    OwnerDrawComboBox picker;
    picker.resize(125, 22);
    picker.SetOnDrawItem([&calls](QPainter& canvas, int index, const QRect& rect, OwnerDrawState state) {
        calls.push_back({ index, rect, state.comboBoxEdit, state.selected, state.focused });
        canvas.fillRect(rect, Qt::green);
    });

    // With no selected item the field gets the picker's background and no call.
    (void)picker.grab();
    QVERIFY(calls.empty());

    picker.addItems({ "a", "b" });
    picker.setCurrentIndex(1);
    const QImage field = picker.grab().toImage();
    QCOMPARE(calls.size(), std::size_t { 1 });
    QCOMPARE(calls.front().index, 1);
    QVERIFY(calls.front().comboBoxEdit && !calls.front().selected && !calls.front().focused);
    QCOMPARE(calls.front().rect, picker.FieldRowRect());
    QCOMPARE(calls.front().rect.height(), 16);
    QVERIFY(picker.rect().contains(calls.front().rect));
    QCOMPARE(field.pixel(calls.front().rect.center()), qRgb(0, 255, 0));

    // With the keyboard focus the field is drawn as the selected, focused item.
    QWidget window;
    picker.setParent(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, kPatienceMs));
    picker.setFocus();
    QVERIFY(picker.hasFocus());
    calls.clear();
    (void)picker.grab();
    QCOMPARE(calls.size(), std::size_t { 1 });
    QVERIFY(calls.front().comboBoxEdit && calls.front().selected && calls.front().focused);
    picker.setParent(nullptr);

    // Rows of the open list are 16 pixels high, up to 8 of them.
    for (int i = 0; i < 10; ++i)
        picker.addItem(QString::number(i));
    picker.showPopup();
    QCOMPARE(picker.view()->sizeHintForRow(0), 16);
    picker.hidePopup();
    QCOMPARE(picker.maxVisibleItems(), 8);
}

void ControlsTest::onlyCheckedRadioButtonIsTabStop()
{
    QWidget group;
    auto* first = new RadioButton(QStringLiteral("a"), &group);
    auto* second = new RadioButton(QStringLiteral("b"), &group);
    first->setChecked(true);
    QCOMPARE(first->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(second->focusPolicy(), Qt::ClickFocus);
    second->setChecked(true);
    QCOMPARE(first->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(second->focusPolicy(), Qt::StrongFocus);
}

QTEST_MAIN(ControlsTest)
#include "window_controls_test.moc"
