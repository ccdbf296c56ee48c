#include "page/page_labels.h"

#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "page/map_labels.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// The page's own type, in millimetres of an A4 page (page_layout.cpp's kTextHeightMm).
constexpr double kPageTextMm = 3.0;
constexpr double kA4MapWidthMm = 150; // about the map's width on an A4 page
constexpr int kPrintMapDpi = 300;
constexpr double kMmPerInch = 25.4;
constexpr int kGroundShrink = 16; // the map drawn this many times smaller, for the inks

// The map's projection of `area` of the frame onto a rectangle of the page, and back.
LabelRequest RequestOver(const LabelRect& map, const FrameRect& area, double em, int rank)
{
    LabelRequest request;
    request.frame = map;
    const double perCellX = map.width / area.Width();
    const double perCellY = map.height / area.Height();
    request.project = [map, area, perCellX, perCellY](projection::LonLat point) {
        const projection::CellPoint cell = projection::CellPointOf(point.lon, point.lat);
        return LabelPoint { map.x + (cell.x - area.left) * perCellX, map.y + (cell.y - area.top) * perCellY };
    };
    request.unproject = [map, area, perCellX, perCellY](LabelPoint point) {
        return projection::LonLatAt(area.left + (point.x - map.x) / perCellX, area.top + (point.y - map.y) / perCellY);
    };
    request.em = em;
    request.lowestRank = rank;
    return request;
}

bool Meets(const PageRect& a, const PageRect& b)
{
    return a.width > 0 && a.height > 0 && a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

} // namespace

double PageLabelEm(const PageLayout& layout)
{
    const double typeScale = layout.textHeight / (kPageTextMm * layout.pixelsPerMm);
    return kLabelEmMm * std::sqrt(typeScale) * layout.pixelsPerMm;
}

// A region's map names the ranks a map of the whole frame at its scale would: more, the larger.
int PageLabelRank(const PageLayout& layout)
{
    const double wholeWidth = layout.mapWidth * kGridWidth / layout.mapArea.Width();
    return layout.labelRank.value_or(DefaultLabelRank(wholeWidth / PageLabelEm(layout)));
}

LabelRequest PageLabelRequest(const PageLayout& layout)
{
    const PageRect map = layout.Map();
    LabelRequest request = RequestOver({ map.x, map.y, map.width, map.height }, layout.mapArea, PageLabelEm(layout),
                                       PageLabelRank(layout));
    for (const PageRect& part : { layout.title, layout.legend, layout.scaleBar, layout.credits })
        if (Meets(part, map))
            request.obstacles.push_back({ part.x, part.y, part.width, part.height });
    return request;
}

std::shared_ptr<const LabelLayout> PlacePageLabels(const PageLayout& layout)
{
    if (!layout.labels)
        return nullptr;
    return std::make_shared<const LabelLayout>(LayOutLabels(PageLabelRequest(layout), QtLabelMeasure()));
}

void NamePlaces(PageContent& content, const PageLayout& layout)
{
    content.labels = PlacePageLabels(layout);
    if (!content.labels)
        return;
    content.halos = std::make_shared<const LabelHalos>(*content.labels, QSize(layout.mapWidth, layout.mapHeight),
                                                       QTransform::fromTranslate(-layout.mapX, -layout.mapY));
    // The inks of water over deep sea are chosen from the map drawn small.
    if (content.source)
        content.labelGround =
            DrawMapViewImage(content.source->sources, content.settings,
                             FrameView::Of(layout.mapArea, std::max(1, layout.mapWidth / kGroundShrink),
                                           std::max(1, layout.mapHeight / kGroundShrink)),
                             content.source->options);
}

LabelRequest PrintMapLabelRequest(int scale, std::optional<int> rank)
{
    return ViewLabelRequest(FrameView::AtScale(scale), rank);
}

LabelRequest ViewLabelRequest(const FrameView& view, std::optional<int> rank)
{
    const double width = view.width;
    const double pixelsPerMm = kPrintMapDpi / kMmPerInch;
    const double typeScale = std::clamp(width / pixelsPerMm / kA4MapWidthMm, 0.85, 4.0);
    const double em = kLabelEmMm * std::sqrt(typeScale) * pixelsPerMm;
    const double wholeWidth = width * kGridWidth / view.Area().Width();
    return RequestOver({ 0, 0, width, double(view.height) }, view.Area(), em,
                       rank.value_or(DefaultLabelRank(wholeWidth / em)));
}

LabelLayout PlacePrintMapLabels(int scale, std::optional<int> rank)
{
    return LayOutLabels(PrintMapLabelRequest(scale, rank), QtLabelMeasure());
}

LabelLayout PlaceViewLabels(const FrameView& view, std::optional<int> rank)
{
    return LayOutLabels(ViewLabelRequest(view, rank), QtLabelMeasure());
}

} // namespace orvane
