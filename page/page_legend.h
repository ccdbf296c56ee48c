// The legend of a page and its scale bar: the land's and the sea's palettes as bars under their
// headings (標高, 水深), ticked at the heights and depths people read, or the single colours as
// swatches, with a note of the shading; the scale bar with the map's scale as a ratio at its
// latitude and the projection's name.
#pragma once

#include "map/height_palette.h"
#include "page/page.h"

#include <QRectF>

#include <vector>

class QPainter;

namespace orvane {

// The heights the land's bar is ticked at, and the depths the sea's.
inline constexpr int kLandTicks[] = { 0, 200, 500, 1000, 2000, 3000 };
inline constexpr int kSeaTicks[] = { 0, 200, 1000, 2000, 4000, 6000, 8000 };

struct LegendTick {
    int metres { 0 };
    double x { 0 }; // on the page
};

// A palette's bar as the legend draws it.
struct LegendBar {
    QRectF bar;
    const HeightPalette* palette { nullptr };
    std::vector<LegendTick> ticks;
};

// Where the legend draws its bars: the land's, then the sea's, as the content has them.
[[nodiscard]] std::vector<LegendBar> LegendBars(const PageLayout& layout, const PageContent& content);

void DrawLegend(QPainter& painter, const PageLayout& layout, const PageContent& content);

// Black and white quarters of a round length under the scale, the ratio and where it holds, 0, the
// half and the whole length beneath, and the projection's name under them.
void DrawScaleBar(QPainter& painter, const PageLayout& layout);

} // namespace orvane
