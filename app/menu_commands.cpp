#include "menu_commands.h"

#include "bitmap_image.h"
#include "guarded.h"
#include "map_view.h"
#include "page_dialog.h"
#include "page_save.h"
#include "print_map_save.h"
#include "print_scale_image.h"
#include "program_title.h"

#include "core/atomic_file.h"
#include "labels/prefecture_lookup.h"
#include "map/place_query.h"
#include "map/scaled_map.h"
#include "page/page.h"
#include "page/page_title.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr const char* kWorldFileCaption = "ワールド ファイルも保存する (.pgw と .aux.xml: GIS で重ねるための位置情報)";
constexpr const char* kPageFileName = "UserMap";
// The printer's resolution, that of a page saved for print unless asked otherwise.
constexpr int kPrintDpi = orvane::kDefaultPageDpi;
constexpr int kPreviewWidth = 860;
constexpr int kPreviewHeight = 1000;
constexpr const char* kShownMapFilter = "表示の地図 480 × 485 (*.png)";
constexpr const char* kFullSizeMapFilter = "原寸の地図 960 × 970 (*.png)";
constexpr const char* kSavedText = "保存しました: ";
constexpr const char* kCancelledText = "保存を取り消しました: ";
// The print sizes Save As offers after the shown and the full-size map, as multiples of the full size.
constexpr int kPrintScales[] = { 2, 4, 8 };

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

MenuCommands::MenuCommands(Window window)
    : m_window(std::move(window))
{
}

MenuCommands::~MenuCommands() = default;

template <class Body>
void MenuCommands::Guarded(Body&& body) noexcept
{
    ::Guarded(m_window.dialogs, &m_window.widget, std::forward<Body>(body));
}

QFileDialog& MenuCommands::SaveFileDialog()
{
    if (SaveDialog1)
        return *SaveDialog1;
    SaveDialog1 = new QFileDialog(&m_window.widget);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    QStringList filters { QString::fromUtf8(kShownMapFilter), QString::fromUtf8(kFullSizeMapFilter) };
    for (const int scale : kPrintScales)
        filters << PrintMapFilter(scale);
    SaveDialog1->setNameFilters(filters);
    SaveDialog1->setDefaultSuffix(QStringLiteral("png"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    // Qt's own dialog lays itself out in a grid, below which the check box takes a row.
    WorldFileCheckBox = new QCheckBox(QString::fromUtf8(kWorldFileCaption), SaveDialog1);
    if (auto* grid = qobject_cast<QGridLayout*>(SaveDialog1->layout()))
        grid->addWidget(WorldFileCheckBox, grid->rowCount(), 0, 1, grid->columnCount());
    return *SaveDialog1;
}

QFileDialog& MenuCommands::PageFileDialog()
{
    if (SaveDialog2)
        return *SaveDialog2;
    SaveDialog2 = new QFileDialog(&m_window.widget);
    SaveDialog2->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog2->setFileMode(QFileDialog::AnyFile);
    SaveDialog2->setNameFilters(PageFileFilters());
    SaveDialog2->setDefaultSuffix(PageSuffixOf(SaveDialog2->selectedNameFilter()));
    SaveDialog2->setOption(QFileDialog::DontUseNativeDialog);
    // The name's extension decides the format, so a change of filter changes it too.
    QObject::connect(SaveDialog2, &QFileDialog::filterSelected, &m_window.widget, [this](const QString& filter) {
        Guarded([this, &filter] {
            const QString suffix = PageSuffixOf(filter);
            SaveDialog2->setDefaultSuffix(suffix);
            const QStringList typed = SaveDialog2->selectedFiles();
            if (typed.isEmpty())
                return;
            const QFileInfo name(typed.constFirst());
            if (orvane::PageFormatOfPath(QFile::encodeName(name.fileName()).toStdString()))
                SaveDialog2->selectFile(name.completeBaseName() + u'.' + suffix);
        });
    });
    return *SaveDialog2;
}

PageDialog& MenuCommands::PageSaveDialog()
{
    if (!PageDialog1)
        PageDialog1 = new PageDialog(&m_window.widget);
    return *PageDialog1;
}

void MenuCommands::SaveAs()
{
    Guarded([this] {
        QFileDialog& dialog = SaveFileDialog();
        dialog.setDirectory(SaveFolder());
        dialog.selectFile(QStringLiteral("UserMap.png"));
        const std::optional<QString> path = m_window.dialogs.ChooseFile(dialog);
        if (!path)
            return;
        const QString filter = dialog.selectedNameFilter();
        const std::string file = QFile::encodeName(*path).toStdString();
        // Maps replace files whole: a pipe without a reader would hold the window.
        orvane::RequireRegularFileOrNothing(file);
        const bool worldFiles = WorldFileCheckBox->isChecked();
        const auto print =
            std::ranges::find_if(kPrintScales, [&](int scale) { return filter == PrintMapFilter(scale); });
        if (print != std::end(kPrintScales)) {
            SavePrintMapAs(file, *print, worldFiles);
        } else {
            const bool fullSize = filter == QString::fromUtf8(kFullSizeMapFilter);
            m_window.saveMap(file, fullSize ? orvane::MapSize::kFullSize : orvane::MapSize::kShown, worldFiles);
        }
        m_window.folders.Remember(RememberedFolders::Dialog::kSave, *path);
    });
}

// The page of the map as the controls hold it now, 陰影 included, as the print sizes are drawn.
void MenuCommands::SavePage() { SavePageOf(std::nullopt); }

void MenuCommands::SavePageOf(std::optional<orvane::FrameRect> zoomArea)
{
    Guarded([this, zoomArea] {
        const orvane::MapSettings settings = m_window.printSettings();
        PageDialog& page = PageSaveDialog();
        // The zoom view's area is offered while the view is open; its own command chooses it.
        std::optional<orvane::FrameRect> area = zoomArea;
        if (!area && ZoomView && ZoomView->isVisible()) {
            const QRectF cells = ZoomView->Canvas->AreaInSight();
            if (!cells.isEmpty())
                area = orvane::FrameRect { cells.left(), cells.top(), cells.right(), cells.bottom() };
        }
        page.SetZoomArea(area);
        if (zoomArea)
            page.ChooseZoomArea();
        if (page.exec() != QDialog::Accepted)
            return;
        QFileDialog& dialog = PageFileDialog();
        dialog.setDirectory(SaveFolder());
        dialog.selectFile(QString::fromUtf8(kPageFileName) + u'.' + PageSuffixOf(dialog.selectedNameFilter()));
        const std::optional<QString> chosen = m_window.dialogs.ChooseFile(dialog);
        if (!chosen)
            return;
        const QString path = PagePathFor(*chosen, dialog.selectedNameFilter());
        const std::string file = QFile::encodeName(path).toStdString();
        // A page replaces a file only whole, and is refused before it is drawn where it could not
        // be: a pipe without a reader would hold the write, and the window with it.
        orvane::RequireRegularFileOrNothing(file);
        SavePageAs(file, page.Options(), settings);
        m_window.folders.Remember(RememberedFolders::Dialog::kSave, path);
    });
}

// The same page on the system's printers, through Qt's print preview: A4 upright at first, then
// as the preview's page setup leaves the printer.
void MenuCommands::Print()
{
    Guarded([this] {
        const orvane::MapSettings settings = m_window.printSettings();
        if (!m_printer) {
            m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            m_printer->setResolution(kPrintDpi);
            m_printer->setPageSize(QPageSize(QPageSize::A4));
            m_printer->setPageOrientation(QPageLayout::Portrait);
            m_printer->setDocName(QString::fromUtf8(orvane::kDefaultPageTitle));
        }
        QPrintPreviewDialog preview(m_printer.get(), &m_window.widget);
        preview.setWindowTitle(QString::fromUtf8("印刷プレビュー - %1").arg(ProgramTitle()));
        // Qt's own size shows neither the whole toolbar nor a page large enough to judge.
        if (const QScreen* shown = m_window.widget.screen()) {
            const QRect room = shown->availableGeometry();
            preview.resize(std::min(kPreviewWidth, room.width() * 9 / 10),
                           std::min(kPreviewHeight, room.height() * 9 / 10));
        }
        QObject::connect(
            &preview, &QPrintPreviewDialog::paintRequested, &m_window.widget,
            [this, &settings](QPrinter* printer) { Guarded([&] { PaintPrintedPage(*printer, settings); }); });
        preview.exec();
    });
}

void MenuCommands::About()
{
    Guarded([this] {
        const std::string& grid = m_window.map.MapDataFile;
        const QString text =
            QString::fromUtf8("Orvane %1\n\n"
                              "日本と周辺の海と国々の段彩図を描きます。\n\n"
                              "ライセンス: MIT License (プログラム)\n\n"
                              "データ:\n"
                              "・陸地マスクと県境: Natural Earth (パブリック ドメイン)\n"
                              "・標高と水深: %2\n"
                              "  パッケージ同梱の JapanMap.dat は NOAA NGDC の ETOPO5 (1988 年、"
                              "パブリック ドメイン) から orvane-makedata で作成しています。")
                .arg(QStringLiteral(ORVANE_VERSION),
                     grid.empty() ? QString::fromUtf8("なし (平らな地図)") : QFile::decodeName(grid.c_str()));
        m_window.dialogs.ShowAbout(&m_window.widget, QString::fromUtf8("Orvane について"), text);
    });
}

// The map in a window of its own, drawn first as 地図作成 would where there is none yet; a view
// already open comes to the front.
void MenuCommands::Zoom()
{
    Guarded([this] {
        if (!m_window.map.Repaint_OK)
            m_window.drawMap();
        if (!m_window.map.Repaint_OK)
            return; // the map could not be drawn, and the box has said why
        if (!ZoomView) {
            const auto describe = [this](orvane::projection::Cell cell) { return PlaceText(cell); };
            ZoomView = new MapView(m_window.dialogs, describe, &m_window.widget);
            ZoomView->SetOnSaveRange([this](orvane::FrameRect area) { SavePageOf(area); });
        }
        if (!ZoomView->isVisible())
            ShowMapInZoomView();
        ZoomView->show();
        ZoomView->raise();
        ZoomView->activateWindow();
    });
}

void MenuCommands::MapDrawn(const orvane::MapSettings& settings)
{
    m_mapSettings = settings;
    if (ZoomView && ZoomView->isVisible())
        ShowMapInZoomView();
}

void MenuCommands::StopDrawing()
{
    if (ZoomView)
        ZoomView->StopDrawing();
}

void MenuCommands::ShowMapInZoomView()
{
    const orvane::OrvaneMap& map = m_window.map;
    int scale = map.FineData.IsEmpty() ? 1 : map.FineData.Scale();
    // A region grid's detail: its cells a map cell, as far as a print scale goes.
    if (!map.RegionData.IsEmpty()) {
        const orvane::GridCells region = map.RegionData.Cells();
        const double perCell = std::max(region.PerCellX(), region.PerCellY());
        scale = std::clamp(static_cast<int>(std::ceil(perCell - 1e-9)), 1, orvane::kMaxGridScale);
    }
    MapView::Drawing printScale;
    if (scale >= orvane::kMinPrintScale)
        printScale = PrintScaleDrawing(map, m_mapSettings, scale);
    ZoomView->ShowMap(ToQImage(map.WorkBitmap), 1, std::move(printScale), scale);
}

QString MenuCommands::PlaceText(orvane::projection::Cell cell) const
{
    orvane::OrvaneMap& map = m_window.map;
    map.LoadLandMask(); // once; the map passes have mostly loaded it already
    orvane::PlaceInfo place = orvane::DescribeCell(map, cell);
    orvane::NamePrefecture(place, place.centre); // the cell's, whose centre the band gives
    return FromUtf8(map.MapDataFile.empty() ? orvane::PositionText(place.centre) : orvane::ReadoutText(place));
}

QString MenuCommands::SaveFolder() const
{
    // A folder saved to that has gone since is not made again: the user may have meant it gone.
    if (QString folder = m_window.folders.Folder(RememberedFolders::Dialog::kSave); !folder.isEmpty())
        return folder;
    const QString pictures = m_window.dialogs.PicturesFolder();
    QDir().mkpath(pictures);
    return pictures;
}

void MenuCommands::ShowSaved(const char* what, const std::string& path)
{
    m_window.showStatus(QString::fromUtf8(what) + QFile::decodeName(path.c_str()));
}

// The print sizes are drawn apart from the map passes, from the controls as they are now, 陰影
// included.
void MenuCommands::SavePrintMapAs(const std::string& path, int scale, bool worldFiles)
{
    const orvane::MapSettings settings = m_window.printSettings();
    QProgressDialog progress(&m_window.widget);
    PreparePrintSaveProgress(progress, scale);
    if (PrintSaveStarting)
        PrintSaveStarting(progress);
    const bool cancelled =
        SavePrintMap(progress, m_window.map, settings, { path, scale, worldFiles }) == SaveResult::kCancelled;
    ShowSaved(cancelled ? kCancelledText : kSavedText, path);
}

void MenuCommands::SavePageAs(const std::string& path, const orvane::PageOptions& options,
                              const orvane::MapSettings& settings)
{
    const orvane::PageOptions page = orvane::WithinRegionGrid(m_window.map, options);
    const PageSave save { path, page, orvane::LayOutPageForTitle(page) };
    QProgressDialog progress(&m_window.widget);
    PreparePageSaveProgress(progress, save);
    if (PrintSaveStarting)
        PrintSaveStarting(progress);
    const bool cancelled = SavePageFile(progress, m_window.map, settings, save) == SaveResult::kCancelled;
    ShowSaved(cancelled ? kCancelledText : kSavedText, path);
}

// The preview asks for the page again whenever its page setup changes the paper. The map is drawn
// here, on the window's thread: the preview waits for it.
void MenuCommands::PaintPrintedPage(QPrinter& printer, const orvane::MapSettings& settings)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    const orvane::PageOptions options;
    // Printed into a PDF file, the page is the one 印刷用に保存 writes, by the same writer: its text
    // searches as drawn and it names its creator, as Qt's printer's own PDF does not.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        orvane::SavePrintedPdf(printer, printer.outputFileName().toStdString(), m_window.map, settings, options, {});
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return; // the printer has said why, and the preview shows no page
    orvane::PrintPage(printer, painter, m_window.map, settings, options, {});
}
