#include "map_view.h"

#include "dialogs.h"
#include "guarded.h"

#include "grid/map_geometry.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>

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
        QImage image = draw(stop);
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
    if (m_labelsShown)
        m_labels.Paint(painter, m_zoom, m_picture, shown);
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
    connect(LabelsCheckBox, &QCheckBox::toggled, this,
            [this](bool shown) { ::Guarded(m_dialogs, this, [this, shown] { Canvas->SetLabelsShown(shown); }); });
    Canvas->setContextMenuPolicy(Qt::ActionsContextMenu);
    Canvas->addActions({ ZoomInAction, ZoomOutAction, FitAction, LabelsAction });

    auto* layout = new QVBoxLayout(this);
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
    Canvas->SetPicture(MapPicture(std::move(image), pixelsPerCell));
    DetailLabel->setText(DetailText(finer ? finerPixelsPerCell : pixelsPerCell, static_cast<bool>(finer)));
    if (!finer)
        return;
    const unsigned generation = m_generation;
    m_drawing = std::jthread([this, generation, finer = std::move(finer), finerPixelsPerCell](std::stop_token stop) {
        const FinerPicture drawn = DrawFiner(finer, finerPixelsPerCell, stop);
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
    DetailLabel->setText(DetailText(picture.IsNull() ? shown : picture.PixelsPerCell(), false));
}

void MapView::closeEvent(QCloseEvent* event)
{
    StopDrawing();
    Canvas->SetPicture({});
    event->accept();
}

void MapView::ShowZoom() { ZoomLabel->setText(QStringLiteral("%1%").arg(std::lround(Canvas->Zoom().Scale() * 100))); }

void MapView::ShowPointer(std::optional<Cell> cell)
{
    ::Guarded(m_dialogs, this,
              [this, cell] { ReadoutLabel->setText(cell && m_describe ? m_describe(*cell) : QString()); });
}
