#include "main_form.h"

#include "application_setup.h"
#include "bitmap_image.h"
#include "colour_box.h"
#include "guarded.h"
#include "local_file_drop.h"
#include "paint_box.h"
#include "palette_strip.h"
#include "radio_button.h"

#include "core/error.h"
#include "core/file_io.h"
#include "grid/grid_location.h"
#include "map/place_query.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <unistd.h>

namespace {

constexpr const char* kOpenDialogFilter = "画像ファイル (*.png)";
constexpr const char* kColourTableFilter = "カラーテーブル (*.cpt *.txt *.clr)";
constexpr const char* kSaveAsCaption = "名前を付けて保存...";
constexpr const char* kShadeCaption = "陰影";
constexpr const char* kAboutCaption = "バージョン情報...";
constexpr const char* kPageSaveCaption = "印刷用に保存...";
constexpr const char* kPrintCaption = "印刷...";
constexpr const char* kMenuCaption = "メニュー";
constexpr const char* kZoomCaption = "拡大表示...";
constexpr const char* kSavedText = "保存しました: ";
constexpr const char* kOneFileOnlyText = "パレットのファイルは一つずつドロップしてください。";
constexpr int kStatusFontPixels = 9;
constexpr const char* kIconResource = ":/orvane_icon.png";

constexpr Qt::WindowFlags kFixedDialogFrame = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
    | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Widgets are placed where they were designed, in 96-dpi pixels from their parent's corner.
template <class Widget>
Widget* Place(Widget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

QFrame* MakePanel(QWidget* parent, QFrame::Shadow bevel)
{
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | bevel);
    panel->setLineWidth(1);
    return panel;
}

// Keeps the create button disabled for the length of a scope, whichever way the scope is left,
// and gives the focus back to it if it had it.
class DisabledWhileRunning {
public:
    explicit DisabledWhileRunning(QPushButton& button)
        : m_button(button)
        , m_hadFocus(button.hasFocus())
    {
        m_button.setEnabled(false);
    }
    ~DisabledWhileRunning()
    {
        m_button.setEnabled(true);
        if (m_hadFocus)
            m_button.setFocus();
    }
    DisabledWhileRunning(const DisabledWhileRunning&) = delete;
    DisabledWhileRunning& operator=(const DisabledWhileRunning&) = delete;

private:
    QPushButton& m_button;
    bool m_hadFocus;
};

void FillPalettePicker(OwnerDrawComboBox& picker, const orvane::PaletteList& list)
{
    picker.clear();
    for (int index = 0; index < list.Count(); ++index)
        picker.addItem(QString::fromStdString(list.Item(index).name));
    picker.setCurrentIndex(list.Selected());
}

} // namespace

void TOrvaneMainForm::MessageReporter::ShowMessage(std::string_view text)
{
    m_dialogs.ShowMessage(&m_owner, FromUtf8(text));
}

template <class Body>
void TOrvaneMainForm::Guarded(Body&& body) noexcept
{
    ::Guarded(*m_dialogs, this, std::forward<Body>(body));
}

TOrvaneMainForm::TOrvaneMainForm(std::string gridPath)
    : TOrvaneMainForm(std::make_unique<QtDialogs>(), orvane::ExecutableDir(), std::move(gridPath))
{
}

TOrvaneMainForm::TOrvaneMainForm(std::unique_ptr<Dialogs> dialogs, std::string appDir, std::string gridPath,
                                 QWidget* parent)
    : QWidget(parent, kFixedDialogFrame)
    , m_dialogs(std::move(dialogs))
    , m_appDir(std::move(appDir))
    , m_gridPath(std::move(gridPath))
    , m_reporter(*m_dialogs, *this)
    , m_map(std::make_unique<orvane::OrvaneMap>(m_reporter))
    , m_commands({ .widget = *this,
                   .dialogs = *m_dialogs,
                   .map = *m_map,
                   .folders = m_folders,
                   .printSettings = [this] { return SelectPrintSettings(); },
                   .saveMap = [this](const std::string& path, orvane::MapSize size,
                                     bool worldFiles) { SaveMapAs(path, size, worldFiles); },
                   .showStatus = [this](const QString& text) { ShowStatus(text); },
                   .drawMap = [this] { Button3Click(); } })
{
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(QIcon(QPixmap::fromImage(DecodeIcon(QString::fromLatin1(kIconResource)))));
    setFont(WindowFont());
    setFixedSize(kClientWidth, kClientHeight);
    BuildControls();
    SetTabOrder();
    ConnectHandlers();
    ColorBox1->setFocus();
    Guarded([this] { FormCreate(); });
    // Once the event loop starts, before the first paint.
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { FinishForFirstFrame(); }); }, Qt::QueuedConnection);
}

// What the first frame shows but the window's mapping does not need, done once it is on its way:
// the group boxes' titles (measuring them loads the Japanese face, which the first paint loads
// anyway), the band's status text made selectable (which lays the text out) and the band's menu.
void TOrvaneMainForm::FinishForFirstFrame()
{
    GroupBox1->setTitle(QString::fromUtf8("陸地"));
    GroupBox2->setTitle(QString::fromUtf8("海"));
    StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* menu = new QMenu(MenuButton);
    menu->addActions({ SaveAsAction, PageSaveAction, PrintAction });
    menu->addSeparator();
    menu->addAction(ZoomAction);
    menu->addSeparator();
    menu->addAction(AboutAction);
    MenuButton->setMenu(menu);
}

TOrvaneMainForm::~TOrvaneMainForm()
{
    // The zoom view's drawing at print size reads the map's grid, so it ends before the map does.
    m_commands.StopDrawing();
    Guarded([this] { FormDestroy(); });
}

void TOrvaneMainForm::BuildControls()
{
    Panel1 = Place(MakePanel(this, QFrame::Raised), 0, 0, kClientWidth, 41);
    Panel2 = Place(new QWidget(this), 0, 41, kClientWidth, kClientHeight - 41);
    Panel3 = Place(MakePanel(Panel2, QFrame::Sunken), 0, 0, 482, 487);
    PaintBox1 = Place(new PaintBox(Panel3), 1, 1, orvane::kBaseWidth, orvane::kBaseHeight);

    Button3 = Place(new QPushButton(QString::fromUtf8("地図作成"), Panel2), 533, 24, 75, 25);
    Button4 = Place(new QPushButton(QString::fromUtf8("地図保存"), Panel2), 614, 24, 75, 25);
    BuildLandGroup();
    BuildSeaGroup();
    CheckBox1 = Place(new QCheckBox(QString::fromUtf8("県境"), Panel2), 496, 392, 97, 17);
    ColorBox4 = Place(new ColourBox(*m_dialogs, Panel2), 564, 390, 125, 22);
    ColorBox4->SetDesignedColour(orvane::clSilver);

    BuildTopBand();
}

QFileDialog& TOrvaneMainForm::OpenFileDialog()
{
    if (OpenDialog1)
        return *OpenDialog1;
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setNameFilters({ QString::fromUtf8(kOpenDialogFilter), QString::fromUtf8(kColourTableFilter) });
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog matches "*.png" without regard to case on every system.
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    // From then on the dialog stays where the user leaves it.
    OpenDialog1->setDirectory(PaletteFolder());
    return *OpenDialog1;
}

void TOrvaneMainForm::BuildTopBand()
{
    StatusLabel = Place(new QLabel(Panel1), 6, 1, 508, 39);
    StatusLabel->setWordWrap(true);
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Three lines of a path and a command fit the band only a size smaller than the window's.
    QFont small = font();
    small.setPixelSize(kStatusFontPixels);
    StatusLabel->setFont(small);
    // The readout, over the status text while the pointer is on the map, in the window's own size
    // on the band's face, so that the status text under it does not show through.
    ReadoutLabel = Place(new QLabel(StatusLabel), 0, 0, StatusLabel->width(), StatusLabel->height());
    ReadoutLabel->setTextFormat(Qt::PlainText);
    ReadoutLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ReadoutLabel->setFont(font());
    ReadoutLabel->setAutoFillBackground(true);
    ReadoutLabel->hide();
    ShadeCheckBox = Place(new QCheckBox(QString::fromUtf8(kShadeCaption), Panel1), 520, 12, 58, 17);
    // The commands in one menu, where as buttons they would take the status text's room; each
    // action belongs to the window too, so that its shortcut works with the menu closed.
    const auto command = [this](const char* caption, const QKeySequence& keys = {}) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    SaveAsAction = command(kSaveAsCaption, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    PageSaveAction = command(kPageSaveCaption);
    PrintAction = command(kPrintCaption, QKeySequence(Qt::CTRL | Qt::Key_P));
    AboutAction = command(kAboutCaption);
    ZoomAction = command(kZoomCaption, QKeySequence(Qt::CTRL | Qt::Key_L));
    MenuButton = Place(new QToolButton(Panel1), 584, 8, 112, 25);
    MenuButton->setText(QString::fromUtf8(kMenuCaption));
    MenuButton->setPopupMode(QToolButton::InstantPopup);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*> { ShadeCheckBox, MenuButton })
        button->setFocusPolicy(Qt::ClickFocus); // the designed tab order stays as it was
}

void TOrvaneMainForm::BuildLandGroup()
{
    GroupBox1 = Place(new QGroupBox(Panel2), 496, 80, 193, 171); // titled in FinishForFirstFrame
    RadioButton1 = Place(new RadioButton(QString::fromUtf8("単色"), GroupBox1), 8, 24, 46, 17);
    Label1 = Place(new QLabel(QString::fromUtf8("国内:"), GroupBox1), 24, 47, 28, 13);
    ColorBox1 = Place(new ColourBox(*m_dialogs, GroupBox1), 60, 44, 125, 22);
    Label2 = Place(new QLabel(QString::fromUtf8("国外:"), GroupBox1), 24, 75, 28, 13);
    ColorBox3 = Place(new ColourBox(*m_dialogs, GroupBox1), 60, 72, 125, 22);
    RadioButton2 = Place(new RadioButton(QString::fromUtf8("階調"), GroupBox1), 8, 112, 49, 17);
    ComboBox1 = Place(new OwnerDrawComboBox(GroupBox1), 60, 110, 125, 22);
    Button1 = Place(new QPushButton(QString::fromUtf8("色画像選択"), GroupBox1), 110, 137, 75, 25);

    RadioButton1->setChecked(true);
    ColorBox1->SetDesignedColour(orvane::kDefaultJapanColour);
    ColorBox3->SetDesignedColour(orvane::clSilver);
}

void TOrvaneMainForm::BuildSeaGroup()
{
    GroupBox2 = Place(new QGroupBox(Panel2), 496, 257, 193, 113); // likewise
    RadioButton3 = Place(new RadioButton(QString::fromUtf8("単色"), GroupBox2), 8, 24, 46, 17);
    ColorBox2 = Place(new ColourBox(*m_dialogs, GroupBox2), 60, 22, 125, 22);
    RadioButton4 = Place(new RadioButton(QString::fromUtf8("階調"), GroupBox2), 8, 56, 49, 17);
    ComboBox2 = Place(new OwnerDrawComboBox(GroupBox2), 60, 54, 125, 22);
    Button2 = Place(new QPushButton(QString::fromUtf8("色画像選択"), GroupBox2), 110, 81, 75, 25);

    RadioButton4->setChecked(true);
    ColorBox2->SetDesignedColour(orvane::clSilver);
}

void TOrvaneMainForm::SetTabOrder()
{
    // Depth first through the designed tab positions: the land group, the sea group, the check
    // box, the two buttons, then the border colour.
    const QWidget* const chain[] = { ColorBox1, RadioButton1, RadioButton2, ComboBox1,    Button1,
                                     ColorBox3, ColorBox2,    RadioButton3, RadioButton4, ComboBox2,
                                     Button2,   CheckBox1,    Button3,      Button4,      ColorBox4 };
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(const_cast<QWidget*>(chain[i - 1]), const_cast<QWidget*>(chain[i]));
}

void TOrvaneMainForm::ConnectHandlers()
{
    connect(Button1, &QPushButton::clicked, this, &TOrvaneMainForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TOrvaneMainForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TOrvaneMainForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TOrvaneMainForm::Button4Click);
    PaintBox1->SetOnPaint([this](QPainter& canvas) { PaintBox1Paint(canvas); });
    ComboBox1->SetOnDrawItem([this](QPainter& canvas, int index, const QRect& rect, OwnerDrawState state) {
        ComboBox1DrawItem(canvas, index, rect, state);
    });
    ComboBox2->SetOnDrawItem([this](QPainter& canvas, int index, const QRect& rect, OwnerDrawState state) {
        ComboBox2DrawItem(canvas, index, rect, state);
    });
    connect(SaveAsAction, &QAction::triggered, this, [this] { m_commands.SaveAs(); });
    connect(PageSaveAction, &QAction::triggered, this, [this] { m_commands.SavePage(); });
    connect(PrintAction, &QAction::triggered, this, [this] { m_commands.Print(); });
    connect(AboutAction, &QAction::triggered, this, [this] { m_commands.About(); });
    connect(ZoomAction, &QAction::triggered, this, [this] { m_commands.Zoom(); });
    // The map alone follows the pointer without a button down, for the band's readout.
    PaintBox1->setMouseTracking(true);
    PaintBox1->SetOnMouseMove([this](QPointF at) { PaintBox1MouseMove(at); });
    PaintBox1->SetOnMouseLeave([this] { PaintBox1MouseLeave(); });
    new LocalFileDrop(*this,
                      [this](const QStringList& files, QPoint at) { Guarded([&] { FilesDropped(files, at); }); });
    ConnectShortcuts();
}

// F5 makes the map and Ctrl+S saves it, from anywhere in the window; no caption changes. The
// menu's commands bring their own.
void TOrvaneMainForm::ConnectShortcuts()
{
    const auto shortcut = [this](const QKeySequence& keys, void (TOrvaneMainForm::*handler)()) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence(Qt::Key_F5), &TOrvaneMainForm::Button3Click);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &TOrvaneMainForm::Button4Click);
}

void TOrvaneMainForm::FormCreate()
{
    // A missing grid draws a flat map, as designed without a box, but the band says so; an
    // unreadable one has been reported.
    const orvane::GridLoad grid = m_map->FormCreate(m_appDir, m_gridPath);
    if (grid == orvane::GridLoad::kMissing && m_gridPath.empty())
        ReportMissingGrid();
    else if (grid == orvane::GridLoad::kMissing)
        ReportNamedGridMissing();
    else if (grid == orvane::GridLoad::kLoaded)
        ReportMisshapenGrid();
    if (StatusLabel->text().isEmpty()) {
        ShowStatus(QString::fromUtf8(kFirstMapHint));
        m_showsFirstMapHint = true; // until the first map, or anything else the band says
    }
    // The pickers list the engine's palettes, which stay the source of every item's image.
    FillPalettePicker(*ComboBox1, m_map->LandPalettes);
    FillPalettePicker(*ComboBox2, m_map->SeaPalettes);
}

void TOrvaneMainForm::FormDestroy() { m_map->FormDestroy(); }

void TOrvaneMainForm::Button1Click()
{
    Guarded([this] { ImportPalette(*ComboBox1, orvane::PaletteKind::kLand); });
}

void TOrvaneMainForm::Button2Click()
{
    Guarded([this] { ImportPalette(*ComboBox2, orvane::PaletteKind::kSea); });
}

void TOrvaneMainForm::Button3Click()
{
    Guarded([this] {
        // Enabled again on every path, an error of the sea or border pass included; the error
        // box comes after.
        const DisabledWhileRunning running(*Button3);
        DrawMap(ReadSettings());
    });
}

void TOrvaneMainForm::DrawMap(const orvane::MapSettings& settings)
{
    m_map->CreateMap(settings);
    if (m_showsFirstMapHint)
        ShowStatus({});
    m_encoder.Encode(m_map->BaseBitmap);
    PaintBox1->repaint();
    m_commands.MapDrawn(settings);
}

void TOrvaneMainForm::Button4Click()
{
    // As designed, a UserMap.png the user may write is rewritten even where its folder takes no
    // new file.
    Guarded([this] {
        SaveMapAs(UserMapFile(), orvane::MapSize::kShown, false, orvane::ExistingFile::kReplaceWritableOrRewrite);
    });
}

// Each shown pixel holds 2 x 2 cells: the cell under the pointer's own point is told, so that on a
// screen of two device pixels a pixel each cell has its own.
void TOrvaneMainForm::PaintBox1MouseMove(const QPointF& at)
{
    Guarded([this, at] {
        const auto cell = orvane::CellOfShownPoint(at.x(), at.y());
        if (!m_map->Repaint_OK || !cell) {
            ReadoutLabel->hide();
            return;
        }
        ReadoutLabel->setText(m_commands.PlaceText(*cell));
        ReadoutLabel->show();
    });
}

void TOrvaneMainForm::PaintBox1MouseLeave() { ReadoutLabel->hide(); }

void TOrvaneMainForm::PaintBox1Paint(QPainter& canvas)
{
    Guarded([this, &canvas] {
        // Before the first map, and while a map is being made, the panel shows through.
        if (!m_map->Repaint_OK)
            return;
        const QRect view(0, 0, PaintBox1->width(), PaintBox1->height());
        canvas.drawImage(view.topLeft(), ToQImage(m_map->BaseBitmap), view);
    });
}

void TOrvaneMainForm::ComboBox1DrawItem(QPainter& canvas, int index, const QRect& rect, OwnerDrawState state)
{
    DrawPaletteStrip(m_map->LandPalettes, canvas, index, rect, state, ComboBox1->palette().color(QPalette::Highlight));
}

void TOrvaneMainForm::ComboBox2DrawItem(QPainter& canvas, int index, const QRect& rect, OwnerDrawState state)
{
    DrawPaletteStrip(m_map->SeaPalettes, canvas, index, rect, state, ComboBox2->palette().color(QPalette::Highlight));
}

std::string TOrvaneMainForm::UserMapFile() const
{
    const std::string besideProgram = m_map->UserMapPath();
    const bool folderWritable = ::access(m_appDir.c_str(), W_OK) == 0;
    const bool fileWritable = ::access(besideProgram.c_str(), W_OK) == 0;
    // A folder that is not there at all is the program's own mistake, told as designed.
    const bool folderMissing = ::access(m_appDir.c_str(), F_OK) != 0;
    if (folderWritable || fileWritable || folderMissing)
        return besideProgram;
    const QString pictures = m_dialogs->PicturesFolder();
    QDir().mkpath(pictures);
    return QFile::encodeName(QDir(pictures).filePath(QStringLiteral("UserMap.png"))).toStdString();
}

void TOrvaneMainForm::SaveMapAs(const std::string& path, orvane::MapSize size, bool worldFiles,
                                orvane::ExistingFile existing)
{
    // The file encoded in the background since the map was made, when it is of this map; else
    // the map is encoded now.
    m_map->SaveMap(path, size, worldFiles,
                   size == orvane::MapSize::kShown ? m_encoder.FileOf(m_map->BaseBitmap) : nullptr, existing);
    ShowStatus(QString::fromUtf8(kSavedText) + QFile::decodeName(path.c_str()));
}

void TOrvaneMainForm::ShowStatus(const QString& text)
{
    m_showsFirstMapHint = false;
    // News of a save shows at once, even with the pointer on the map; the next move reads again.
    ReadoutLabel->hide();
    StatusLabel->setText(text);
    StatusLabel->setToolTip(text);
}

void TOrvaneMainForm::ReportMissingGrid()
{
    const QString home = QDir::homePath();
    QStringList folders;
    for (const std::string& folder : orvane::GridFolders(m_appDir)) {
        const QString name = QFile::decodeName(folder.c_str());
        folders << (name.startsWith(home + u'/') ? u'~' + name.mid(home.size()) : name);
    }
    ShowStatus(QString::fromUtf8("%1 がないため、地図は平らです。探した場所:\n%2\n作るには: %3")
                   .arg(QString::fromUtf8(orvane::kGridFileName), folders.join(QStringLiteral(", ")),
                        QString::fromUtf8(orvane::kBuildGridCommand)));
}

// A grid named with --grid must be there; the reader's own error says why it is not (no such
// file or folder, a folder, a device).
void TOrvaneMainForm::ReportNamedGridMissing()
{
    QString reason = QString::fromUtf8(orvane::FileOpenError(m_gridPath, ENOENT).what());
    try {
        (void)orvane::ReadWholeFile(m_gridPath, 0);
    } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
    }
    ShowStatus(reason.trimmed() + QString::fromUtf8("\n地図は平らです。"));
}

// A grid of another size than 960 × 970 cells is drawn as far as it goes, and the band says so;
// a finer grid of 960K × 970K cells is a grid of its own, averaged for the map, and nothing to say.
void TOrvaneMainForm::ReportMisshapenGrid()
{
    if (!m_map->FineData.IsEmpty())
        return;
    std::error_code error;
    const auto size = std::filesystem::file_size(m_map->MapDataFile, error);
    if (error || size == orvane::kGridFileSize)
        return;
    ShowStatus(QString::fromUtf8("%1 は %2 バイトで、960 × 970 の格子の %3 バイトではありません。%4")
                   .arg(QFile::decodeName(m_map->MapDataFile.c_str()), QString::number(size),
                        QString::number(orvane::kGridFileSize),
                        QString::fromUtf8(size < orvane::kGridFileSize ? "足りないセルは海面の高さです。"
                                                                       : "余りのバイトは使いません。")));
}

orvane::MapSettings TOrvaneMainForm::SelectPrintSettings()
{
    const orvane::MapSettings settings = ReadSettings();
    // The palettes the controls name rather than those of the last map, there before any dialog
    // opens for a map that cannot be drawn.
    if (!settings.landSingleColour) {
        m_map->LandPalettes.Select(settings.landPalette);
        (void)m_map->LandPalettes.SelectedImage();
    }
    if (!settings.seaSingleColour) {
        m_map->SeaPalettes.Select(settings.seaPalette);
        (void)m_map->SeaPalettes.SelectedImage();
    }
    return settings;
}

QString TOrvaneMainForm::PaletteFolder() const
{
    if (QString folder = m_folders.Folder(RememberedFolders::Dialog::kPaletteImport); !folder.isEmpty())
        return folder;
    // Nothing is made for a dialog that only reads.
    const QString pictures = m_dialogs->PicturesFolder();
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

orvane::MapSettings TOrvaneMainForm::ReadSettings() const
{
    return { .landSingleColour = RadioButton1->isChecked(),
             .japanColour = ColorBox1->Selected(),
             .foreignColour = ColorBox3->Selected(),
             .seaSingleColour = RadioButton3->isChecked(),
             .seaColour = ColorBox2->Selected(),
             .borders = CheckBox1->isChecked(),
             .borderColour = ColorBox4->Selected(),
             .landPalette = ComboBox1->currentIndex(),
             .seaPalette = ComboBox2->currentIndex(),
             .shading = { .enabled = ShadeCheckBox->isChecked() } };
}

void TOrvaneMainForm::ImportPalette(OwnerDrawComboBox& picker, orvane::PaletteKind kind)
{
    QFileDialog& dialog = OpenFileDialog();
    // A folder that has gone since the last palette is not shown empty.
    if (!dialog.directory().exists())
        dialog.setDirectory(PaletteFolder());
    const std::optional<QString> path = m_dialogs->ChooseFile(dialog);
    if (!path)
        return;
    // The dialog starts from this file next time, whichever button opens it, and from its folder
    // the next time the program runs, whatever becomes of the import.
    dialog.selectFile(*path);
    m_folders.Remember(RememberedFolders::Dialog::kPaletteImport, *path);
    ImportPaletteFrom(picker, kind, *path);
}

void TOrvaneMainForm::ImportPaletteFrom(OwnerDrawComboBox& picker, orvane::PaletteKind kind, const QString& path)
{
    try {
        const int added = m_map->ImportPalette(kind, QFile::encodeName(path).toStdString());
        picker.addItem(QString::fromStdString(m_map->Palettes(kind).Item(added).name));
        picker.setCurrentIndex(added);
    } catch (const std::exception& error) {
        // The reader's or the size check's own words, as they are.
        m_dialogs->ShowMessage(this, QString::fromUtf8(error.what()));
    }
}

// A palette file dropped on the sea group goes to the sea palettes, and one dropped anywhere else
// to the land palettes, as the group's 色画像選択 would take it; the radio buttons stay as they
// are, as they do for 色画像選択. Several files at once are refused rather than some taken and
// others not. The import waits until the drop is over, so that the file manager is not kept
// waiting while a message box is open.
void TOrvaneMainForm::FilesDropped(const QStringList& files, QPoint at)
{
    const bool sea = GroupBox2->rect().contains(GroupBox2->mapFrom(this, at));
    QMetaObject::invokeMethod(
        this,
        [this, files, sea] {
            Guarded([&] {
                if (files.size() != 1) {
                    m_dialogs->ShowMessage(this, QString::fromUtf8(kOneFileOnlyText));
                    return;
                }
                if (sea)
                    ImportPaletteFrom(*ComboBox2, orvane::PaletteKind::kSea, files.constFirst());
                else
                    ImportPaletteFrom(*ComboBox1, orvane::PaletteKind::kLand, files.constFirst());
            });
        },
        Qt::QueuedConnection);
}
