// The top band's menu and the printed page: 印刷... in Qt's print preview, 印刷用に保存... as a PDF
// or a PNG file through the page's own dialog, off the window's thread with a progress dialog whose
// Cancel leaves the folder as it was.
#include "colour_box.h"
#include "main_form.h"
#include "page_dialog.h"
#include "program_title.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>
#include <functional>

namespace {

constexpr orvane::TColor kRed = 0x0000FF;
const QString kPdfFilter = QStringLiteral("PDF (*.pdf)");
const QString kPngFilter = QStringLiteral("PNG (*.png)");

// Pixels near pure red: Japan's land, drawn red for these tests.
int RedPixels(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            count += qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
        }
    return count;
}

// The page's dialog set as asked; the rest of it as it starts.
void SetPage(PageDialog& dialog, orvane::Paper paper, bool landscape, int dpi)
{
    dialog.PaperBox->setCurrentIndex(dialog.PaperBox->findData(static_cast<int>(paper)));
    (landscape ? dialog.LandscapeButton : dialog.PortraitButton)->setChecked(true);
    dialog.DpiBox->setValue(dpi);
}

// 印刷用に保存 to `path` under `filter`, the page's dialog accepted as it stands; no path cancels
// the file dialog.
void SavePage(TestWindow& window, const std::optional<QString>& path, const QString& filter)
{
    window.dialogs->files = { path };
    window.dialogs->nameFilters = { filter };
    const WhenShown<PageDialog> accept([](PageDialog& dialog) {
        QTest::mouseClick(dialog.Buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
        return true;
    });
    window.form->PageSaveAction->trigger();
    QVERIFY(accept.Answered());
}

QPushButton* CancelButtonOf(QProgressDialog& progress) { return progress.findChild<QPushButton*>(); }

// A made-up relief in the window's own map, so that drawing it at print size takes its time.
void MakeRelief(TOrvaneMainForm& form)
{
    auto& heights = const_cast<orvane::ElevationGrid&>(form.Map().MapData);
    for (int y = 0; y < orvane::kGridHeight; ++y)
        for (int x = 0; x < orvane::kGridWidth; ++x)
            heights.Set(x, y, static_cast<std::int16_t>(3000 * std::sin(x / 30.0) * std::cos(y / 40.0)));
}

} // namespace

Q_DECLARE_METATYPE(SavePhase)

class PageTest : public QObject {
    Q_OBJECT

private slots:
    void bandGathersTheCommandsInOneMenu();
    void menuOpensUnderItsButtonAndRunsTheCommand();
    void printShowsThePageOfTheControlsInThePreview();
    void commandsWithoutAPaletteShowTheErrorAndNoDialog();
    void pageDialogStartsWithTheDefaultPage();
    void fileDialogsFilterChangesTheExtension();
    void savesThePageInTheFormatOfItsExtension_data();
    void savesThePageInTheFormatOfItsExtension();
    void aTitleTooLongForThePageIsRefusedInItsBox();
    void namesAreOnThePageUnlessTheirBoxIsUnchecked();
    void cancelLeavesTheFolderAsItWas_data();
    void cancelLeavesTheFolderAsItWas();
    void longSaveShowsItsProgressAndCancelStopsIt_data();
    void longSaveShowsItsProgressAndCancelStopsIt();
    void aPipeIsRefusedBeforeAnythingIsDrawn();
};

// One menu button at the band's right holds the commands, so that the status text keeps room for
// its three lines of a path; nothing in the band covers anything else.
void PageTest::bandGathersTheCommandsInOneMenu()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    QVERIFY(form.StatusLabel->width() >= 430);
    QCOMPARE(form.StatusLabel->height(), 39);
    QCOMPARE(form.MenuButton->text(), QStringLiteral("メニュー"));
    QCOMPARE(form.MenuButton->popupMode(), QToolButton::InstantPopup);
    QVERIFY(form.MenuButton->sizeHint().width() <= form.MenuButton->width()); // the caption is not cut
    QVERIFY(form.MenuButton->sizeHint().height() <= form.MenuButton->height());
    const QList<QWidget*> band = form.Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* a : band)
        for (const QWidget* b : band)
            QVERIFY2(
                a == b || !a->geometry().intersects(b->geometry()),
                qPrintable(a->metaObject()->className() + QStringLiteral(" overlaps ") + b->metaObject()->className()));

    const struct {
        QAction* action;
        const char* text;
        QKeySequence keys;
    } kCommands[] = {
        { form.SaveAsAction, "名前を付けて保存...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) },
        { form.PageSaveAction, "印刷用に保存...", QKeySequence() },
        { form.PrintAction, "印刷...", QKeySequence(Qt::CTRL | Qt::Key_P) },
        { form.ZoomAction, "拡大表示...", QKeySequence(Qt::CTRL | Qt::Key_L) },
        { form.AboutAction, "バージョン情報...", QKeySequence() },
    };
    QList<QAction*> listed;
    for (QAction* action : form.MenuButton->menu()->actions())
        if (!action->isSeparator())
            listed << action;
    QCOMPARE(listed.size(), static_cast<qsizetype>(std::size(kCommands)));
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        const auto& c = kCommands[i];
        QCOMPARE(listed[static_cast<qsizetype>(i)], c.action);
        QCOMPARE(c.action->text(), QString::fromUtf8(c.text));
        QCOMPARE(c.action->shortcut(), c.keys);
        // The window's own too, so that the shortcut works while the menu is closed.
        QVERIFY(form.actions().contains(c.action));
        QCOMPARE(c.action->shortcutContext(), Qt::WindowShortcut);
    }
}

// A click opens the menu below the button; a click on a command runs it.
void PageTest::menuOpensUnderItsButtonAndRunsTheCommand()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    QMenu* menu = form.MenuButton->menu();
    QRect opened;
    QTimer click;
    connect(&click, &QTimer::timeout, [&] {
        if (QApplication::activePopupWidget() != menu || !menu->isVisible())
            return;
        click.stop();
        opened = menu->geometry();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(form.AboutAction).center());
    });
    click.start(5);
    QTest::mouseClick(form.MenuButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), kPatienceMs);
    QVERIFY(!opened.isNull());
    QCOMPARE(opened.top(), form.MenuButton->mapToGlobal(QPoint(0, form.MenuButton->height())).y());
    QCOMPARE(window->dialogs->abouts.size(), std::size_t { 1 });
}

// Ctrl+P, from any control, shows the page in Qt's print preview: one page, A4 upright at 300 dpi,
// its map drawn from the controls as they are (Japan red here, no map made before).
void PageTest::printShowsThePageOfTheControlsInThePreview()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.ColorBox1->SetDesignedColour(kRed);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form, kPatienceMs));
    form.ComboBox2->setFocus();

    struct Seen {
        QString title;
        int resolution { 0 };
        QPageSize::PageSizeId paper { QPageSize::Custom };
        QPageLayout::Orientation orientation { QPageLayout::Landscape };
        int pages { 0 };
        int redPixels { 0 };
    } seen;
    const WhenShown<QPrintPreviewDialog> look([&](QPrintPreviewDialog& dialog) {
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        if (!preview || preview->pageCount() < 1)
            return false;
        seen = { dialog.windowTitle(),
                 dialog.printer()->resolution(),
                 dialog.printer()->pageLayout().pageSize().id(),
                 dialog.printer()->pageLayout().orientation(),
                 preview->pageCount(),
                 RedPixels(preview->grab().toImage()) };
        dialog.reject();
        return true;
    });
    QTest::keyClick(form.ComboBox2, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(look.Answered(), kPatienceMs);
    QCOMPARE(seen.title, QStringLiteral("印刷プレビュー - ") + ProgramTitle());
    QCOMPARE(seen.resolution, 300);
    QCOMPARE(seen.paper, QPageSize::A4);
    QCOMPARE(seen.orientation, QPageLayout::Portrait);
    QCOMPARE(seen.pages, 1);
    QVERIFY2(seen.redPixels > 100, qPrintable(QString::number(seen.redPixels)));
    QVERIFY2(window->dialogs->errors.empty(), qPrintable(window->dialogs->ErrorTexts().join(u'\n')));
    QVERIFY(!form.Map().Repaint_OK); // at 300 dpi the page draws its own map; the view stays as it was
}

// With no sea palette selected no map can be made: the error box says so, as the map passes say it,
// before any dialog opens.
void PageTest::commandsWithoutAPaletteShowTheErrorAndNoDialog()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.ComboBox2->setCurrentIndex(-1);
    int dialogsShown = 0;
    const WhenShown<QDialog> refuse([&](QDialog& dialog) {
        ++dialogsShown;
        dialog.reject();
        return false;
    });
    for (QAction* command : { form.PrintAction, form.PageSaveAction }) {
        window->dialogs->errors.clear();
        command->trigger();
        const QStringList errors = window->dialogs->ErrorTexts();
        QVERIFY2(errors == QStringList { QStringLiteral("リストのインデックスが範囲を超えています (-1)") },
                 qPrintable(command->text() + u'\n' + errors.join(u'\n')));
    }
    QCOMPARE(dialogsShown, 0);
    QCOMPARE(window->dialogs->fileDialogsOpened, 0);
}

void PageTest::pageDialogStartsWithTheDefaultPage()
{
    const auto window = OpenWindow();
    PageDialog& dialog = window->form->Commands().PageSaveDialog();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("印刷用に保存 - ") + ProgramTitle());
    QVERIFY(dialog.isModal());
    QStringList papers;
    for (int i = 0; i < dialog.PaperBox->count(); ++i)
        papers << dialog.PaperBox->itemText(i);
    QCOMPARE(papers,
             (QStringList { "A4 (210 × 297 mm)", "A3 (297 × 420 mm)", "A2 (420 × 594 mm)", "B4 (257 × 364 mm)",
                            "B5 (182 × 257 mm)" }));
    QCOMPARE(dialog.DpiBox->minimum(), 72);
    QCOMPARE(dialog.DpiBox->maximum(), 1200);
    QCOMPARE(dialog.Buttons->button(QDialogButtonBox::Save)->text(), QStringLiteral("保存..."));

    const orvane::PageOptions page = dialog.Options();
    QCOMPARE(page.paper, orvane::Paper::kA4);
    QVERIFY(!page.landscape);
    QCOMPARE(page.dpi, 300);
    QCOMPARE(QString::fromStdString(page.title), QStringLiteral("日本の地形"));
    QVERIFY(page.legend && page.scaleBar && page.graticule && page.credits);
    QCOMPARE(dialog.LabelsCheckBox->text(), QStringLiteral("地名"));
    QVERIFY(page.labels);
    QCOMPARE(dialog.PixelSizeLabel->text(), QStringLiteral("2480 × 3508 ピクセル"));

    // What the controls say is what the page gets, its size in pixels told as it changes.
    SetPage(dialog, orvane::Paper::kB5, true, 72);
    dialog.TitleEdit->setText(QStringLiteral("関東"));
    dialog.GraticuleCheckBox->setChecked(false);
    dialog.CreditsCheckBox->setChecked(false);
    dialog.LabelsCheckBox->setChecked(false);
    const orvane::PageOptions changed = dialog.Options();
    QCOMPARE(changed.paper, orvane::Paper::kB5);
    QVERIFY(changed.landscape);
    QCOMPARE(changed.dpi, 72);
    QCOMPARE(QString::fromStdString(changed.title), QStringLiteral("関東"));
    QVERIFY(changed.legend && changed.scaleBar && !changed.graticule && !changed.credits && !changed.labels);
    QCOMPARE(dialog.PixelSizeLabel->text(), QStringLiteral("729 × 516 ピクセル"));

    QFileDialog& files = window->form->Commands().PageFileDialog();
    QCOMPARE(files.nameFilters(), (QStringList { kPdfFilter, kPngFilter }));
    QCOMPARE(files.acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(files.defaultSuffix(), QStringLiteral("pdf"));
}

// In the page's file dialog, choosing the other filter turns the name typed to its extension, as
// the extension decides the format.
void PageTest::fileDialogsFilterChangesTheExtension()
{
    const auto window = OpenWindow();
    QFileDialog& dialog = window->form->Commands().PageFileDialog();
    dialog.setDirectory(window->folder.path());
    dialog.selectFile(QStringLiteral("kanto.pdf"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kPatienceMs));
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    const auto typedName = [&dialog] { return QFileInfo(dialog.selectedFiles().value(0)).fileName(); };
    const struct {
        Qt::Key key;
        const char* name;
        const char* suffix;
    } kSteps[] = { { Qt::Key_Down, "kanto.png", "png" }, { Qt::Key_Up, "kanto.pdf", "pdf" } };
    for (const auto& step : kSteps) {
        QTest::keyClick(types, step.key);
        QCOMPARE(typedName(), QString::fromLatin1(step.name));
        QCOMPARE(dialog.defaultSuffix(), QString::fromLatin1(step.suffix));
    }
    dialog.hide();
}

// The extension of the name decides the format; a name without one gets the chosen filter's.
// The page shows the map as the controls hold it (Japan red, no map made before), at the page's
// size and resolution.
void PageTest::savesThePageInTheFormatOfItsExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<orvane::Paper>("paper");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QSize>("pixels"); // of a PNG file; none for a PDF file
    const auto row = [](const char* typed, const QString& filter, orvane::Paper paper, bool landscape,
                        const char* saved, QSize pixels) {
        QTest::newRow(saved) << QString::fromUtf8(typed) << filter << paper << landscape << QString::fromUtf8(saved)
                             << pixels;
    };
    row("page", kPdfFilter, orvane::Paper::kA4, false, "page.pdf", {});
    row("page", kPngFilter, orvane::Paper::kA4, false, "page.png", { 595, 842 });
    row("page.PNG", kPdfFilter, orvane::Paper::kA3, true, "page.PNG", { 1191, 842 });
    row("page.pdf", kPngFilter, orvane::Paper::kB5, true, "page.pdf", {});
    row("kanto.2024", kPngFilter, orvane::Paper::kB5, false, "kanto.2024.png", { 516, 729 });
}

void PageTest::savesThePageInTheFormatOfItsExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(orvane::Paper, paper);
    QFETCH(bool, landscape);
    QFETCH(QString, saved);
    QFETCH(QSize, pixels);
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.ColorBox1->SetDesignedColour(kRed);
    SetPage(form.Commands().PageSaveDialog(), paper, landscape, 72);
    QTemporaryDir folder;
    SavePage(*window, folder.filePath(typed), filter);
    QVERIFY2(window->dialogs->errors.empty(), qPrintable(window->dialogs->ErrorTexts().join(u'\n')));
    const QString path = folder.filePath(saved);
    QCOMPARE(form.StatusLabel->text(), QStringLiteral("保存しました: ") + path);
    QCOMPARE(FolderContents(folder.path()).keys(), QStringList { saved });
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (pixels.isEmpty()) {
        QVERIFY(bytes.startsWith("%PDF-"));
    } else {
        const QImage page = QImage::fromData(bytes, "PNG");
        QCOMPARE(page.size(), pixels);
        QCOMPARE(static_cast<int>(std::lround(page.dotsPerMeterX() * 0.0254)), 72);
        QVERIFY(RedPixels(page) > 1000);
    }

    // The first save opened in the pictures folder, the next opens where this one went.
    SavePage(*window, std::nullopt, filter);
    QCOMPARE(window->dialogs->dialogFolders, (QStringList { window->dialogs->pictures.absolutePath(), folder.path() }));
}

// A title too long for two lines of the page is refused in a box that says how long it may be,
// and nothing is written.
void PageTest::aTitleTooLongForThePageIsRefusedInItsBox()
{
    const auto window = OpenWindow();
    PageDialog& dialog = window->form->Commands().PageSaveDialog();
    SetPage(dialog, orvane::Paper::kB5, false, 72);
    dialog.TitleEdit->setText(QString(10'000, QChar(0x3042)));
    QTemporaryDir folder;
    SavePage(*window, folder.filePath(QStringLiteral("page.pdf")), kPdfFilter);
    const QStringList errors = window->dialogs->ErrorTexts();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.front().startsWith(QStringLiteral("題名が長すぎて用紙に入りません。この用紙の題名は ")),
             qPrintable(errors.front()));
    QVERIFY2(errors.front().contains(QRegularExpression(QStringLiteral("[0-9]+ 文字までです"))),
             qPrintable(errors.front()));
    QVERIFY2(errors.front().contains(QStringLiteral("(10000 文字あります)")), qPrintable(errors.front()));
    QVERIFY(FolderContents(folder.path()).isEmpty());
}

// The page names places unless 地名 is unchecked, and without them it is the page the map alone
// makes: the names change only what they cover.
void PageTest::namesAreOnThePageUnlessTheirBoxIsUnchecked()
{
    const auto window = OpenWindow();
    PageDialog& dialog = window->form->Commands().PageSaveDialog();
    SetPage(dialog, orvane::Paper::kA4, false, 72);
    QTemporaryDir folder;
    QImage pages[2];
    for (const bool names : { true, false }) {
        dialog.LabelsCheckBox->setChecked(names);
        const QString path = folder.filePath(names ? QStringLiteral("named.png") : QStringLiteral("bare.png"));
        SavePage(*window, path, kPngFilter);
        QVERIFY2(window->dialogs->errors.empty(), qPrintable(window->dialogs->ErrorTexts().join(u'\n')));
        pages[names ? 0 : 1] = QImage(path);
        QVERIFY(!pages[names ? 0 : 1].isNull());
    }
    QCOMPARE(pages[0].size(), pages[1].size());
    int changed = 0;
    for (int y = 0; y < pages[0].height(); ++y)
        for (int x = 0; x < pages[0].width(); ++x)
            changed += pages[0].pixel(x, y) != pages[1].pixel(x, y);
    QVERIFY2(changed > 2000, qPrintable(QString::number(changed)));
}

// Nothing is written when the page's dialog, the file dialog or the progress dialog is cancelled,
// and an earlier page of the name stays as it was.
enum class Cancel { kPageDialog, kFileDialog, kProgress };
Q_DECLARE_METATYPE(Cancel)

void PageTest::cancelLeavesTheFolderAsItWas_data()
{
    QTest::addColumn<Cancel>("cancel");
    QTest::addColumn<bool>("earlierPage");
    QTest::newRow("page dialog") << Cancel::kPageDialog << false;
    QTest::newRow("file dialog") << Cancel::kFileDialog << false;
    QTest::newRow("progress") << Cancel::kProgress << false;
    QTest::newRow("progress, earlier page") << Cancel::kProgress << true;
}

void PageTest::cancelLeavesTheFolderAsItWas()
{
    QFETCH(Cancel, cancel);
    QFETCH(bool, earlierPage);
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    SetPage(form.Commands().PageSaveDialog(), orvane::Paper::kA4, false, 72);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page.pdf"));
    if (earlierPage)
        SavePage(*window, path, kPdfFilter);
    const QMap<QString, QByteArray> before = FolderContents(folder.path());
    QCOMPARE(before.isEmpty(), !earlierPage);
    const QString status = form.StatusLabel->text();
    const int fileDialogs = window->dialogs->fileDialogsOpened;

    int started = 0;
    form.Commands().PrintSaveStarting = [&](QProgressDialog& progress) {
        ++started;
        if (cancel == Cancel::kProgress)
            CancelButtonOf(progress)->click();
    };
    window->dialogs->files = { cancel == Cancel::kFileDialog ? std::nullopt : std::optional(path) };
    const WhenShown<PageDialog> answer([&](PageDialog& dialog) {
        const auto button = cancel == Cancel::kPageDialog ? QDialogButtonBox::Cancel : QDialogButtonBox::Save;
        QTest::mouseClick(dialog.Buttons->button(button), Qt::LeftButton);
        return true;
    });
    form.PageSaveAction->trigger();
    QVERIFY(answer.Answered());
    QCOMPARE(window->dialogs->fileDialogsOpened - fileDialogs, cancel == Cancel::kPageDialog ? 0 : 1);
    QCOMPARE(started, cancel == Cancel::kProgress ? 1 : 0);
    QVERIFY(FolderContents(folder.path()) == before);
    QCOMPARE(form.StatusLabel->text(),
             cancel == Cancel::kProgress ? QStringLiteral("保存を取り消しました: ") + path : status);
    QVERIFY(window->dialogs->errors.empty());
}

// A page that takes long enough shows the dialog, and its Cancel, clicked while the map is drawn
// or while the page is encoded, stops the save. The save is held in that phase until it is
// cancelled, so a small page shows it on any machine.
void PageTest::longSaveShowsItsProgressAndCancelStopsIt_data()
{
    QTest::addColumn<SavePhase>("phase");
    QTest::addColumn<QString>("label"); // the dialog's text when Cancel is clicked
    QTest::newRow("drawing") << SavePhase::kDrawing
                             << QStringLiteral("印刷用のページ A4 縦 72 dpi (595 × 842) を描いています...");
    QTest::newRow("writing") << SavePhase::kWriting << QStringLiteral("PNG ファイルに書き出しています...");
}

void PageTest::longSaveShowsItsProgressAndCancelStopsIt()
{
    QFETCH(SavePhase, phase);
    QFETCH(QString, label);
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    MakeRelief(form);
    form.RadioButton2->setChecked(true);
    form.ShadeCheckBox->setChecked(true);
    SetPage(form.Commands().PageSaveDialog(), orvane::Paper::kA4, false, 72);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page.png"));

    QPointer<QProgressDialog> dialog;
    form.Commands().PrintSaveStarting = [&](QProgressDialog& progress) { dialog = &progress; };
    bool clicked = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (clicked || !dialog || !dialog->isVisible() || dialog->labelText() != label)
            return;
        clicked = true;
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QTest::mouseClick(CancelButtonOf(*dialog), Qt::LeftButton);
    });
    watch.start(5);
    {
        const SaveHeldAt held(phase);
        SavePage(*window, path, kPngFilter);
    }
    watch.stop();
    QVERIFY(clicked);
    QVERIFY(FolderContents(folder.path()).isEmpty());
    QCOMPARE(form.StatusLabel->text(), QStringLiteral("保存を取り消しました: ") + path);
    QVERIFY(window->dialogs->errors.empty());
}

// A page, or a map of Save As, named as a pipe is refused at once, before any of it is drawn: a pipe
// without a reader would hold the write, and the window with it, whatever its Cancel.
void PageTest::aPipeIsRefusedBeforeAnythingIsDrawn()
{
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    SetPage(form.Commands().PageSaveDialog(), orvane::Paper::kA4, false, 72);
    QTemporaryDir folder;
    const QString pipe = folder.filePath(QStringLiteral("page.pdf"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    int started = 0;
    form.Commands().PrintSaveStarting = [&](QProgressDialog&) { ++started; };
    SavePage(*window, pipe, kPdfFilter);
    QCOMPARE(started, 0);
    const QString refused = QStringLiteral("ファイル \"%1\" を作成できません。通常のファイルではありません.").arg(pipe);
    QCOMPARE(window->dialogs->ErrorTexts(), QStringList { refused });

    window->dialogs->files = { pipe };
    window->dialogs->nameFilters = { QStringLiteral("原寸の地図 960 × 970 (*.png)") };
    form.SaveAsAction->trigger();
    QCOMPARE(window->dialogs->ErrorTexts(), (QStringList { refused, refused }));
    QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
}

QTEST_MAIN(PageTest)
#include "window_page_test.moc"
