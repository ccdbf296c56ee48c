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

// The map's projection onto a rectangle of the page, and back.
LabelRequest RequestOver(const LabelRect& map, double em, int rank)
{
    LabelRequest request;
    request.frame = map;
    const double perCellX = map.width / kGridWidth;
    const double perCellY = map.height / kGridHeight;
    request.project = [map, perCellX, perCellY](projection::LonLat point) {
        const projection::CellPoint cell = projection::CellPointOf(point.lon, point.lat);
        return LabelPoint { map.x + cell.x * perCellX, map.y + cell.y * perCellY };
    };
    request.unproject = [map, perCellX, perCellY](LabelPoint point) {
        return projection::LonLatAt((point.x - map.x) / perCellX, (point.y - map.y) / perCellY);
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

int PageLabelRank(const PageLayout& layout)
{
    return layout.labelRank.value_or(DefaultLabelRank(layout.mapWidth / PageLabelEm(layout)));
}

LabelRequest PageLabelRequest(const PageLayout& layout)
{
    const PageRect map = layout.Map();
    LabelRequest request =
        RequestOver({ map.x, map.y, map.width, map.height }, PageLabelEm(layout), PageLabelRank(layout));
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
        content.labelGround = DrawMapViewImage(content.source->sources, content.settings,
                                               FrameView::WholeFrame(std::max(1, layout.mapWidth / kGroundShrink),
                                                                     std::max(1, layout.mapHeight / kGroundShrink)),
                                               content.source->options);
}

LabelRequest PrintMapLabelRequest(int scale, std::optional<int> rank)
{
    const double width = double(kGridWidth) * scale;
    const double pixelsPerMm = kPrintMapDpi / kMmPerInch;
    const double typeScale = std::clamp(width / pixelsPerMm / kA4MapWidthMm, 0.85, 4.0);
    const double em = kLabelEmMm * std::sqrt(typeScale) * pixelsPerMm;
    return RequestOver({ 0, 0, width, double(kGridHeight) * scale }, em, rank.value_or(DefaultLabelRank(width / em)));
}

LabelLayout PlacePrintMapLabels(int scale, std::optional<int> rank)
{
    return LayOutLabels(PrintMapLabelRequest(scale, rank), QtLabelMeasure());
}

} // namespace orvane
