// The names over 拡大表示: placed anew for each zoom over the whole map at that zoom, so that a drag
// moves them without placing them again, and more of them the closer one zooms; painted from
// outlines made once a placement.
#pragma once

#include "map_zoom.h"

#include "page/map_labels.h"

#include <QRectF>

#include <optional>

class MapPicture;
class QPainter;

class ZoomLabels {
public:
    // The labels' type in view pixels.
    static constexpr double kEm = 13.0;

    // Paints the names over the map as `zoom` shows `picture`, placing them first when the zoom
    // has changed since the last placement; `shown` is the part of the view painted.
    void Paint(QPainter& painter, const MapZoom& zoom, const MapPicture& picture, const QRectF& shown);
    // Lets the placement go, as when the map's picture changes.
    void Forget() { m_art.reset(); }

    // The names as last placed, in the zoomed map's pixels (the map's top-left corner at 0, 0); null
    // before the first.
    [[nodiscard]] const orvane::LabelLayout* Layout() const { return m_art ? &m_art->Layout() : nullptr; }
    [[nodiscard]] double PlacedScale() const { return m_scale; }

    // Where the layout places the names of the map at `scale` view pixels a cell.
    [[nodiscard]] static orvane::LabelRequest RequestAt(double scale);

private:
    double m_scale { 0 };
    std::optional<orvane::LabelArt> m_art;
};
