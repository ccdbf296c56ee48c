// The map at print size as a Qt image, for the zoom view: the map Save As draws at that size,
// drawn on the view's own thread while the window goes on.
#pragma once

#include "map_view.h"

namespace orvane {
class OrvaneMap;
struct MapSettings;
} // namespace orvane

// A drawing of any view of `map`'s frame in the detail of `scale` times the full size, with
// `settings` as Save As draws it (shaded when they say so, borders half a cell of the scale wide):
// the whole frame at `scale` pixels a cell is the map Save As saves, and a part of it at that
// scale the same part of it. The palettes `settings` name are copied now, as the window may import
// or select others meanwhile; the grids are read as it draws, so `map` must outlive the drawing (a
// grid, once loaded, does not change).
[[nodiscard]] MapView::Drawing PrintScaleDrawing(const orvane::OrvaneMap& map, const orvane::MapSettings& settings,
                                                 int scale);
