// The map's lines on a page as paths over its image: the coast, the borders between countries and
// the prefecture borders, in the widths and colours the map at print size draws them in, sharp at
// any printer's resolution and editable in a drawing program. The page's PNG file gets them from
// the same paths, drawn into its pixels.
#pragma once

#include "image/colour.h"
#include "map/map_lines.h"
#include "map/scaled_map.h"
#include "page/page_layout.h"

#include <string>
#include <vector>

class QPainter;

namespace orvane {

struct PageLineSet {
    std::vector<Polyline> lines; // in full-size cell coordinates
    TColor colour { 0 };
};

// What is drawn over the map, in order, each line `width` page pixels wide.
struct PageLines {
    std::vector<PageLineSet> sets;
    double width { 0 };
};

// The lines the map's settings and options ask for, from its sources: the coastline (with the
// lakes' shores), the borders between countries, then the prefecture borders, as DrawMapView
// draws them. Raises the border list's conversion errors.
[[nodiscard]] PageLines LinesOfMap(const ScaledMapSources& sources, const MapSettings& settings,
                                   const ScaledMapOptions& options);

// Strokes the lines over the layout's map, clipped to it, with round caps and joins as the map's
// pixels have them.
void DrawPageLines(QPainter& painter, const PageLayout& layout, const PageLines& lines);

// The same strokes as the content of a PDF form over the unit square the map's image fills (PDF
// 1.7, 8.5 and 8.10): paths in the map's pixels, x to the right and y down from its top-left
// corner, in the same widths, colours, caps and joins.
[[nodiscard]] std::string PdfLinePaths(const PageLayout& layout, const PageLines& lines);

} // namespace orvane
