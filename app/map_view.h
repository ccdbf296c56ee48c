// 拡大表示: the map in a window of its own, at full size or, from a finer grid, at its print size,
// to zoom into with the wheel or the keys and to drag about, the place under the pointer told in
// its status bar. It draws from the image it was given at the zoom of the moment, so zooming and
// dragging never wait for the map to be drawn again. The map at a print size is held at most
// kHeldPixelsPerCell pixels a cell (60 MB); zoomed in past that, the part in sight is drawn at the
// print size's own detail on a thread of the view's, and shown over the held map once drawn.
#pragma once

#include "map_zoom.h"
#include "zoom_labels.h"

#include "grid/frame_view.h"
#include "grid/projection.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

class Dialogs;
class QAction;
class QCheckBox;
class QLabel;
class QPainter;
class QStatusBar;

// A map image with copies of it reduced 2, 4, 8... times, each from the one before: a small view
// is drawn from the copy nearest its size, which a smooth scaling reduces without aliasing.
class MapPicture {
public:
    MapPicture() = default;
    // `image` of `pixelsPerCell` pixels a full-size cell each way. The copies are made here; a stop
    // requested through `stop` ends that early, with fewer of them.
    MapPicture(QImage image, int pixelsPerCell, std::stop_token stop = {});

    [[nodiscard]] bool IsNull() const { return m_levels.empty(); }
    [[nodiscard]] const QImage& Image() const { return m_levels.front(); }
    [[nodiscard]] int PixelsPerCell() const { return m_pixelsPerCell; }
    // The bytes its image and copies take.
    [[nodiscard]] qsizetype Bytes() const;
    // The copy to draw from where a cell takes `devicePixelsPerCell` pixels of the screen: the
    // most detailed one that the screen shows at no less than half its size.
    [[nodiscard]] const QImage& LevelFor(double devicePixelsPerCell) const;

private:
    std::vector<QImage> m_levels;
    int m_pixelsPerCell { 1 };
};

// The map as zoomed, and the pointer's doings on it: the wheel zooms about the pointer, the left
// button drags the map.
class MapCanvas final : public QWidget {
    Q_OBJECT

public:
    using PointerHandler = std::function<void(std::optional<orvane::projection::Cell>)>;
    // Draws a view of the frame in the map's finest detail; returns a null image when told to stop.
    using Drawing = std::function<QImage(const orvane::FrameView&, std::stop_token)>;

    explicit MapCanvas(QWidget* parent = nullptr);
    ~MapCanvas() override;

    void SetPicture(MapPicture picture);
    // The part in sight is drawn by `drawing` at `pixelsPerCell` pixels a cell whenever the zoom
    // asks for more detail than the picture holds; none without a drawing.
    void SetDetail(Drawing drawing, int pixelsPerCell);
    // Stops a drawing of the part in sight and waits for it: what it reads must stay until then.
    void StopDetail() noexcept;
    // The part in sight as last drawn, and the cells it covers; null where none is.
    [[nodiscard]] const QImage& DetailImage() const { return m_detail; }
    [[nodiscard]] const QRectF& DetailCells() const { return m_detailCells; }
    [[nodiscard]] bool IsDrawingDetail() const { return m_detailDrawing.joinable(); }
    [[nodiscard]] const MapPicture& Picture() const { return m_picture; }
    [[nodiscard]] const MapZoom& Zoom() const { return m_zoom; }
    // The part of the frame in sight, in full-size cells.
    [[nodiscard]] QRectF AreaInSight() const { return CellsInSight(); }
    // Zooms by `factor` about the pointer while it is on the canvas, else about the centre.
    void ZoomBy(double factor);
    void Fit();
    // Told the full-size cell under the pointer, none off the map, whenever it may have changed.
    void SetOnPointer(PointerHandler handler) { m_onPointer = std::move(handler); }
    // Told whenever the zoom changes.
    void SetOnZoom(std::function<void()> handler) { m_onZoom = std::move(handler); }
    // The names over the map, shown or hidden.
    void SetLabelsShown(bool shown);
    [[nodiscard]] bool LabelsShown() const { return m_labelsShown; }
    [[nodiscard]] const ZoomLabels& Labels() const { return m_labels; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ZoomChanged();
    void TellPointer();
    // The cells in sight, within the frame.
    [[nodiscard]] QRectF CellsInSight() const;
    [[nodiscard]] bool WantsDetail() const;
    // Starts drawing the part in sight, with a margin for the drags that follow, unless the last
    // drawing, or the one under way, covers it.
    void AskForDetail();
    void PaintDetail(QPainter& painter, const QRectF& inSight, double devicePixelsPerCell);
    void DetailDrawn(unsigned generation, QImage image, QRectF cells);

    MapPicture m_picture;
    Drawing m_drawDetail;
    int m_detailPixelsPerCell { 0 };
    QImage m_detail;
    QRectF m_detailCells;
    QRectF m_detailAsked; // the cells of the drawing under way
    unsigned m_detailGeneration { 0 };
    std::jthread m_detailDrawing;
    MapZoom m_zoom;
    std::optional<QPointF> m_pointer;  // while on the canvas
    std::optional<QPointF> m_dragFrom; // while the left button drags
    PointerHandler m_onPointer;
    std::function<void()> m_onZoom;
    ZoomLabels m_labels;
    bool m_labelsShown { true };
};

class MapView final : public QWidget {
    Q_OBJECT

public:
    // What the status bar says of a full-size cell.
    using Describe = std::function<QString(orvane::projection::Cell)>;
    // Draws a view of the map in a finer detail on the view's own threads; returns a null image
    // when told to stop.
    using Drawing = MapCanvas::Drawing;
    // The most pixels a cell of the map at a print size the view holds whole.
    static constexpr int kHeldPixelsPerCell = 4;

    // A window of its own above `parent`; errors of its drawing are shown through `dialogs`.
    MapView(Dialogs& dialogs, Describe describe, QWidget* parent = nullptr);
    ~MapView() override;

    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    // Shows `image` of `pixelsPerCell` pixels a cell, keeping the zoom and position. With `finer`,
    // a drawing of the map at `finerPixelsPerCell` pixels a cell, also draws the whole frame at
    // that detail, or at kHeldPixelsPerCell where that is less, shown in its place once drawn,
    // and the part in sight at the full detail when zoomed in further; drawings still under way
    // are stopped first.
    void ShowMap(QImage image, int pixelsPerCell, Drawing finer = {}, int finerPixelsPerCell = 0);
    // Stops a drawing under way and waits for its thread: what it reads must stay until then.
    void StopDrawing() noexcept;
    [[nodiscard]] bool IsDrawing() const { return m_drawing.joinable(); }

    MapCanvas* Canvas { nullptr };
    QStatusBar* StatusBar { nullptr };
    QLabel* ReadoutLabel { nullptr };      // what lies under the pointer
    QLabel* DetailLabel { nullptr };       // the map's detail, and whether a finer one is being drawn
    QLabel* ZoomLabel { nullptr };         // view pixels a full-size cell, as a percentage
    QAction* ZoomInAction { nullptr };     // + (and = and Ctrl++)
    QAction* ZoomOutAction { nullptr };    // -
    QAction* FitAction { nullptr };        // Home
    QCheckBox* LabelsCheckBox { nullptr }; // 地名: the names over the map
    QAction* LabelsAction { nullptr };     // N: shows or hides them
    // この範囲を印刷用に保存... (Ctrl+P): a page of the part in sight, through 印刷用に保存's dialog.
    QAction* SaveRangeAction { nullptr };

    // What この範囲を印刷用に保存... does with the part of the frame in sight.
    void SetOnSaveRange(std::function<void(orvane::FrameRect)> handler) { m_onSaveRange = std::move(handler); }

protected:
    // Closed, the view lets its images go (a map at print size holds hundreds of megabytes); its
    // zoom stays for the next opening.
    void closeEvent(QCloseEvent* event) override;

private:
    void FinerDrawn(unsigned generation, const MapPicture& picture, const QString& error);
    void ShowDetail(int pixelsPerCell, bool drawing);
    void ShowZoom();
    void ShowPointer(std::optional<orvane::projection::Cell> cell);

    Dialogs& m_dialogs;
    Describe m_describe;
    std::function<void(orvane::FrameRect)> m_onSaveRange;
    unsigned m_generation { 0 }; // of the last ShowMap, so that an older drawing's image is dropped
    // The map's drawing in its full detail, where that is finer than the view holds.
    struct {
        Drawing drawing;
        int pixelsPerCell { 0 };
    } m_finer;
    std::jthread m_drawing;
};
