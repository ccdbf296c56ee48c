#include "map_view.h"

#include "dialogs.h"
#include "guarded.h"

#include "grid/map_geometry.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

namespace {

using orvane::projection::Cell;

constexpr QSizeF kMapCells(orvane::kGridWidth, orvane::kGridHeight);
// A wheel notch or a key zooms by this much; four of them double the scale.
const double kZoomStep = std::pow(2.0, 0.25);
// Reduced copies are made down to this width.
constexpr int kSmallestLevelWidth = 256;
// Below this many screen pixels a pixel of the image the map is scaled smoothly; from it on each
// cell shows as a block of its own colour.
constexpr double kBlockPixels = 2.0;
constexpr int kFirstWidth = 760;
constexpr int kFirstHeight = 780;

std::optional<Cell> CellAt(QPointF mapPoint)
{
    if (!QRectF(QPointF(0, 0), kMapCells).contains(mapPoint))
        return std::nullopt;
    return Cell { static_cast<int>(std::floor(mapPoint.x())), static_cast<int>(std::floor(mapPoint.y())) };
}

QString DetailText(int pixelsPerCell, bool drawing)
{
    if (drawing)
        return QString::fromUtf8("印刷用 ×%1 を描いています...").arg(pixelsPerCell);
    const QString size =
        QString::fromUtf8("%1 × %2").arg(orvane::kWorkWidth * pixelsPerCell).arg(orvane::kWorkHeight * pixelsPerCell);
    return pixelsPerCell == 1 ? QString::fromUtf8("原寸 ") + size
                              : QString::fromUtf8("印刷用 ×%1 ").arg(pixelsPerCell) + size;
}

// What a drawing on the view's thread gives: its picture, or the words of its error.
struct FinerPicture {
    MapPicture picture;
    QString error;
};

FinerPicture DrawFiner(const MapView::Drawing& draw, int pixelsPerCell, std::stop_token stop)
{
    try {
        QImage image = draw(orvane::FrameView::AtScale(pixelsPerCell), stop);
        if (image.isNull())
            return {};
        return { MapPicture(std::move(image), pixelsPerCell, std::move(stop)), {} };
    } catch (const std::bad_alloc&) {
        return { {}, QString::fromUtf8("印刷用 ×%1 の地図を表示するためのメモリが足りません。").arg(pixelsPerCell) };
    } catch (const std::exception& fault) {
        return { {}, QString::fromUtf8(fault.what()) };
    }
}

} // namespace

MapPicture::MapPicture(QImage image, int pixelsPerCell, std::stop_token stop)
    : m_pixelsPerCell(pixelsPerCell)
{
    if (image.isNull())
        return;
    m_levels.push_back(std::move(image));
    while (m_levels.back().width() > kSmallestLevelWidth && !stop.stop_requested()) {
        const QImage& last = m_levels.back();
        QImage half = last.scaled(last.width() / 2, std::max(1, last.height() / 2), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
        if (half.isNull())
            break; // no memory for it: the larger copies do
        m_levels.push_back(std::move(half));
    }
}

qsizetype MapPicture::Bytes() const
{
    qsizetype bytes = 0;
    for (const QImage& level : m_levels)
        bytes += level.sizeInBytes();
    return bytes;
}

const QImage& MapPicture::LevelFor(double devicePixelsPerCell) const
{
    for (const QImage& level : m_levels) {
        const double levelPixelsPerCell = static_cast<double>(level.width()) / orvane::kGridWidth;
        if (devicePixelsPerCell / levelPixelsPerCell >= 0.5)
            return level;
    }
    return m_levels.back();
}

MapCanvas::MapCanvas(QWidget* parent)
    : QWidget(parent)
    , m_zoom(kMapCells)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

MapCanvas::~MapCanvas() { StopDetail(); }

QSize MapCanvas::sizeHint() const { return { kFirstWidth, kFirstHeight }; }

void MapCanvas::SetPicture(MapPicture picture)
{
    m_picture = std::move(picture);
    m_labels.Forget(); // their ground is the old picture's
    update();
}

void MapCanvas::SetLabelsShown(bool shown)
{
    m_labelsShown = shown;
    update();
}

void MapCanvas::SetDetail(Drawing drawing, int pixelsPerCell)
{
    StopDetail();
    m_drawDetail = std::move(drawing);
    m_detailPixelsPerCell = m_drawDetail ? pixelsPerCell : 0;
    m_detail = QImage();
    m_detailCells = QRectF();
    update();
}

void MapCanvas::StopDetail() noexcept
{
    ++m_detailGeneration; // a drawing's image still on its way is dropped
    m_detailAsked = QRectF();
    if (!m_detailDrawing.joinable())
        return;
    m_detailDrawing.request_stop();
    m_detailDrawing.join();
}

QRectF MapCanvas::CellsInSight() const
{
    const QRectF sight = QRectF(rect()).intersected(m_zoom.MapRect());
    return QRectF(m_zoom.MapPointAt(sight.topLeft()), m_zoom.MapPointAt(sight.bottomRight()))
        .intersected(QRectF(QPointF(0, 0), kMapCells));
}

bool MapCanvas::WantsDetail() const
{
    return m_drawDetail && !m_picture.IsNull() && m_zoom.Scale() * devicePixelRatioF() > m_picture.PixelsPerCell()
        && !CellsInSight().isEmpty();
}

void MapCanvas::AskForDetail()
{
    const QRectF sight = CellsInSight();
    if (m_detailCells.contains(sight) || m_detailAsked.contains(sight))
        return;
    // A drawing of another part is stopped, not waited for: the next starts once it has ended.
    if (m_detailDrawing.joinable()) {
        m_detailDrawing.request_stop();
        return;
    }
    // Whole cells, so that the view's pixels are those of the map at its print size; half the
    // sight again on each side, within the frame.
    const QRectF margin = sight.adjusted(-sight.width() / 2, -sight.height() / 2, sight.width() / 2, sight.height() / 2)
                              .intersected(QRectF(QPointF(0, 0), kMapCells));
    const QRectF cells(QPointF(std::floor(margin.left()), std::floor(margin.top())),
                       QPointF(std::ceil(margin.right()), std::ceil(margin.bottom())));
    const int perCell = m_detailPixelsPerCell;
    const orvane::FrameView view { cells.left(),
                                   cells.top(),
                                   cells.right(),
                                   cells.bottom(),
                                   static_cast<int>(cells.width()) * perCell,
                                   static_cast<int>(cells.height()) * perCell };
    m_detailAsked = cells;
    const unsigned generation = m_detailGeneration;
    m_detailDrawing = std::jthread([this, generation, view, cells, draw = m_drawDetail](std::stop_token stop) {
        QImage image;
        try {
            image = draw(view, stop);
        } catch (const std::exception&) {
            // Dropped: the held map stays in sight, and the whole map's drawing says what failed.
        }
        if (stop.stop_requested())
            image = QImage();
        // Told even when stopped, so that the next drawing can start.
        QMetaObject::invokeMethod(
            this, [this, generation, image = std::move(image), cells] { DetailDrawn(generation, image, cells); },
            Qt::QueuedConnection);
    });
}

void MapCanvas::DetailDrawn(unsigned generation, QImage image, QRectF cells)
{
    if (generation != m_detailGeneration)
        return;
    if (m_detailDrawing.joinable())
        m_detailDrawing.join(); // it has nothing left to do
    m_detailAsked = QRectF();
    if (!image.isNull()) {
        m_detail = std::move(image);
        m_detailCells = cells;
    }
    update(); // which asks for the part in sight where this does not cover it
}

void MapCanvas::ZoomBy(double factor)
{
    const bool onCanvas = m_pointer && rect().contains(m_pointer->toPoint());
    m_zoom.ZoomAbout(onCanvas ? *m_pointer : QRectF(rect()).center(), factor);
    ZoomChanged();
}

void MapCanvas::Fit()
{
    m_zoom.Fit();
    ZoomChanged();
}

// Only the map in sight is drawn, from the reduced copy that suits the zoom.
void MapCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Mid));
    const QRectF shown = QRectF(event->rect()).intersected(m_zoom.MapRect());
    if (m_picture.IsNull() || shown.isEmpty())
        return;
    const double devicePixelsPerCell = m_zoom.Scale() * devicePixelRatioF();
    const QImage& level = m_picture.LevelFor(devicePixelsPerCell);
    const double perCellX = static_cast<double>(level.width()) / orvane::kGridWidth;
    const double perCellY = static_cast<double>(level.height()) / orvane::kGridHeight;
    // The level's pixels in sight, whole ones, and where they go.
    const QPointF from = m_zoom.MapPointAt(shown.topLeft());
    const QPointF to = m_zoom.MapPointAt(shown.bottomRight());
    const QRect source = QRect(QPoint(static_cast<int>(std::floor(from.x() * perCellX)),
                                      static_cast<int>(std::floor(from.y() * perCellY))),
                               QPoint(static_cast<int>(std::ceil(to.x() * perCellX)) - 1,
                                      static_cast<int>(std::ceil(to.y() * perCellY)) - 1))
                             .intersected(level.rect());
    if (source.isEmpty())
        return;
    const QRectF target(m_zoom.ViewPointOf(QPointF(source.left() / perCellX, source.top() / perCellY)),
                        m_zoom.ViewPointOf(QPointF((source.right() + 1) / perCellX, (source.bottom() + 1) / perCellY)));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, devicePixelsPerCell / perCellX < kBlockPixels);
    painter.drawImage(target, level, source);
    if (WantsDetail())
        PaintDetail(painter, QRectF(from, to), devicePixelsPerCell);
    if (m_labelsShown)
        m_labels.Paint(painter, m_zoom, m_picture, shown);
}

// The part in sight in its full detail, over the held map, where it has been drawn; a part not
// drawn yet is asked for.
void MapCanvas::PaintDetail(QPainter& painter, const QRectF& inSight, double devicePixelsPerCell)
{
    AskForDetail();
    const QRectF detail = m_detailCells.intersected(inSight);
    if (m_detail.isNull() || detail.isEmpty())
        return;
    const double perCell = m_detailPixelsPerCell;
    const QRectF detailSource((detail.left() - m_detailCells.left()) * perCell,
                              (detail.top() - m_detailCells.top()) * perCell, detail.width() * perCell,
                              detail.height() * perCell);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, devicePixelsPerCell / perCell < kBlockPixels);
    painter.drawImage(QRectF(m_zoom.ViewPointOf(detail.topLeft()), m_zoom.ViewPointOf(detail.bottomRight())), m_detail,
                      detailSource);
}

void MapCanvas::resizeEvent(QResizeEvent*)
{
    m_zoom.SetViewSize(size());
    ZoomChanged();
}

void MapCanvas::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    m_pointer = event->position();
    m_zoom.ZoomAbout(event->position(), std::pow(kZoomStep, notches));
    ZoomChanged();
}

void MapCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position();
    if (!m_dragFrom || !(event->buttons() & Qt::LeftButton)) {
        TellPointer();
        return;
    }
    m_zoom.Pan(event->position() - *m_dragFrom);
    m_dragFrom = event->position();
    ZoomChanged();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragFrom) {
        event->ignore();
        return;
    }
    m_dragFrom.reset();
    setCursor(Qt::CrossCursor);
}

void MapCanvas::leaveEvent(QEvent*)
{
    m_pointer.reset();
    TellPointer();
}

void MapCanvas::ZoomChanged()
{
    update();
    TellPointer();
    if (m_onZoom)
        m_onZoom();
}

void MapCanvas::TellPointer()
{
    if (m_onPointer)
        m_onPointer(m_pointer ? CellAt(m_zoom.MapPointAt(*m_pointer)) : std::nullopt);
}

MapView::MapView(Dialogs& dialogs, Describe describe, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_dialogs(dialogs)
    , m_describe(std::move(describe))
{
    setWindowTitle(QString::fromUtf8("拡大表示 - %1").arg(parent ? parent->window()->windowTitle() : QString()));
    Canvas = new MapCanvas(this);
    StatusBar = new QStatusBar(this);
    ReadoutLabel = new QLabel(StatusBar);
    ReadoutLabel->setTextFormat(Qt::PlainText);
    DetailLabel = new QLabel(StatusBar);
    ZoomLabel = new QLabel(StatusBar);
    StatusBar->addWidget(ReadoutLabel, 1);
    LabelsCheckBox = new QCheckBox(QString::fromUtf8("地名"), StatusBar);
    LabelsCheckBox->setChecked(true);
    LabelsCheckBox->setFocusPolicy(Qt::NoFocus);
    StatusBar->addPermanentWidget(LabelsCheckBox);
    StatusBar->addPermanentWidget(DetailLabel);
    StatusBar->addPermanentWidget(ZoomLabel);

    // The commands work from anywhere in the view; the canvas lists them on a right click too.
    const auto command = [this](const char* caption, const QList<QKeySequence>& keys, auto handler) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] { ::Guarded(m_dialogs, this, handler); });
        return action;
    };
    ZoomInAction = command("拡大",
                           { QKeySequence(Qt::Key_Plus), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
                             QKeySequence(QKeySequence::ZoomIn) },
                           [this] { Canvas->ZoomBy(kZoomStep); });
    ZoomOutAction = command("縮小",
                            { QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus),
                              QKeySequence(QKeySequence::ZoomOut) },
                            [this] { Canvas->ZoomBy(1 / kZoomStep); });
    FitAction = command("全体を表示", { QKeySequence(Qt::Key_Home) }, [this] { Canvas->Fit(); });
    LabelsAction = command("地名の表示/非表示", { QKeySequence(Qt::Key_N) }, [this] { LabelsCheckBox->toggle(); });
    SaveRangeAction = command("この範囲を印刷用に保存...", { QKeySequence(Qt::CTRL | Qt::Key_P) }, [this] {
        const QRectF cells = Canvas->AreaInSight();
        if (m_onSaveRange && !cells.isEmpty())
            m_onSaveRange({ cells.left(), cells.top(), cells.right(), cells.bottom() });
    });
    connect(LabelsCheckBox, &QCheckBox::toggled, this,
            [this](bool shown) { ::Guarded(m_dialogs, this, [this, shown] { Canvas->SetLabelsShown(shown); }); });
    Canvas->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    Canvas->addActions({ ZoomInAction, ZoomOutAction, FitAction, LabelsAction, separator, SaveRangeAction });

    // The commands in a menu of the view's own too, where they can be found.
    auto* menus = new QMenuBar(this);
    QMenu* file = menus->addMenu(QString::fromUtf8("ファイル(&F)"));
    file->addAction(SaveRangeAction);
    QMenu* view = menus->addMenu(QString::fromUtf8("表示(&V)"));
    view->addActions({ ZoomInAction, ZoomOutAction, FitAction, LabelsAction });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Canvas, 1);
    layout->addWidget(StatusBar);

    Canvas->SetOnPointer([this](std::optional<Cell> cell) { ShowPointer(cell); });
    Canvas->SetOnZoom([this] { ShowZoom(); });
    ShowZoom();
    // As large as the map wants, within the screen.
    if (const QScreen* shown = parent ? parent->screen() : screen())
        resize(sizeHint().boundedTo(shown->availableGeometry().size() * 9 / 10));
}

MapView::~MapView() { StopDrawing(); }

void MapView::ShowMap(QImage image, int pixelsPerCell, Drawing finer, int finerPixelsPerCell)
{
    StopDrawing();
    Canvas->SetDetail({}, 0);
    m_finer = {};
    Canvas->SetPicture(MapPicture(std::move(image), pixelsPerCell));
    DetailLabel->setText(DetailText(finer ? finerPixelsPerCell : pixelsPerCell, static_cast<bool>(finer)));
    if (!finer)
        return;
    const unsigned generation = m_generation;
    const int held = std::min(finerPixelsPerCell, kHeldPixelsPerCell);
    if (finerPixelsPerCell > held)
        m_finer = { finer, finerPixelsPerCell };
    m_drawing = std::jthread([this, generation, finer = std::move(finer), held](std::stop_token stop) {
        const FinerPicture drawn = DrawFiner(finer, held, stop);
        if (stop.stop_requested())
            return;
        // To the window's thread, where the view lives.
        QMetaObject::invokeMethod(
            this, [this, generation, drawn] { FinerDrawn(generation, drawn.picture, drawn.error); },
            Qt::QueuedConnection);
    });
}

void MapView::StopDrawing() noexcept
{
    Canvas->StopDetail();
    // A drawing's image still on its way is dropped, as is any later one of this generation.
    ++m_generation;
    if (!m_drawing.joinable())
        return;
    m_drawing.request_stop();
    m_drawing.join();
}

void MapView::FinerDrawn(unsigned generation, const MapPicture& picture, const QString& error)
{
    if (generation != m_generation)
        return;
    if (m_drawing.joinable())
        m_drawing.join(); // it has nothing left to do
    const int shown = Canvas->Picture().PixelsPerCell();
    if (!error.isEmpty()) {
        DetailLabel->setText(DetailText(shown, false));
        m_dialogs.ShowErrorBox(this, error);
        return;
    }
    Canvas->SetPicture(picture);
    // Finer than it holds, the map's detail is drawn where it is in sight.
    if (!picture.IsNull() && m_finer.drawing) {
        Canvas->SetDetail(m_finer.drawing, m_finer.pixelsPerCell);
        DetailLabel->setText(DetailText(m_finer.pixelsPerCell, false));
        return;
    }
    DetailLabel->setText(DetailText(picture.IsNull() ? shown : picture.PixelsPerCell(), false));
}

void MapView::closeEvent(QCloseEvent* event)
{
    StopDrawing();
    Canvas->SetDetail({}, 0);
    Canvas->SetPicture({});
    event->accept();
}

void MapView::ShowZoom() { ZoomLabel->setText(QStringLiteral("%1%").arg(std::lround(Canvas->Zoom().Scale() * 100))); }

void MapView::ShowPointer(std::optional<Cell> cell)
{
    ::Guarded(m_dialogs, this,
              [this, cell] { ReadoutLabel->setText(cell && m_describe ? m_describe(*cell) : QString()); });
}
