// Where the zoom view shows the map: its scale and position in the view, in full-size cells, so
// that a map of any detail (the full-size map, or a map at print size) sits in the same place.
// Cell coordinates run as the grid's do: cell (x, y) spans x..x+1 by y..y+1.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class MapZoom {
public:
    // The closest zoom: this many view pixels a full-size cell each way.
    static constexpr double kMaxPixelsPerCell = 8.0;

    // A map of `cells` (960 x 970 for the grid) in an empty view; fitted.
    explicit MapZoom(QSizeF cells);

    // A new view size: a fitted map is fitted again, else the map point at the view's centre
    // stays there. An empty size changes nothing.
    void SetViewSize(QSizeF view);
    // The whole map, as large as the view takes, centred.
    void Fit();
    // Scales by `factor` within FitScale..MaxScale, the map point at `viewPoint` staying there;
    // reaching the fit scale fits.
    void ZoomAbout(QPointF viewPoint, double factor);
    // Moves the map by `distance` view pixels, as far as the view's centre stays on the map.
    void Pan(QPointF distance);

    [[nodiscard]] double Scale() const { return m_scale; } // view pixels a cell
    [[nodiscard]] double FitScale() const;
    [[nodiscard]] double MaxScale() const;
    [[nodiscard]] bool IsFitted() const { return m_fitted; }
    [[nodiscard]] QSizeF ViewSize() const { return m_view; }
    // The map point, in cells, at a point of the view, and back.
    [[nodiscard]] QPointF MapPointAt(QPointF viewPoint) const;
    [[nodiscard]] QPointF ViewPointOf(QPointF mapPoint) const;
    // The whole map in view coordinates.
    [[nodiscard]] QRectF MapRect() const;

private:
    // Keeps the view's centre on the map along each axis, so that the map is never lost.
    void KeepCentreOnMap();

    QSizeF m_cells;
    QSizeF m_view;
    double m_scale { 1.0 };
    QPointF m_offset; // the map's top-left corner in the view
    bool m_fitted { true };
};
