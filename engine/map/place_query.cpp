#include "map/place_query.h"

#include "grid/map_geometry.h"
#include "map/orvane_map.h"
#include "map/passes/land_pass.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvane {
namespace {

bool InsideGrid(int x, int y) { return x >= 0 && x < kGridWidth && y >= 0 && y < kGridHeight; }

// 35°21.6′ for 35.36; a minute that rounds to 60 carries into the degrees.
std::string DegreesMinutes(double degrees)
{
    const long tenths = std::lround(std::abs(degrees) * 600.0);
    char text[32];
    std::snprintf(text, sizeof text, "%ld°%ld.%ld′", tenths / 600, tenths % 600 / 10, tenths % 10);
    return text;
}

// 3,132
std::string Thousands(int value)
{
    std::string digits = std::to_string(std::abs(value));
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

} // namespace

std::optional<projection::Cell> CellOfShownPoint(double x, double y)
{
    if (!(x >= 0 && y >= 0 && x < kBaseWidth && y < kBaseHeight))
        return std::nullopt;
    const int cellsPerPixel = kWorkWidth / kBaseWidth;
    return projection::Cell { static_cast<int>(std::floor(x * cellsPerPixel)),
                              static_cast<int>(std::floor(y * cellsPerPixel)) };
}

std::optional<projection::Cell> CellOfLonLat(double lon, double lat)
{
    if (!(std::abs(lat) < 89))
        return std::nullopt;
    const projection::CellPoint point = projection::CellPointOf(lon, lat);
    const int x = static_cast<int>(std::floor(point.x));
    const int y = static_cast<int>(std::floor(point.y));
    if (!InsideGrid(x, y))
        return std::nullopt;
    return projection::Cell { x, y };
}

PlaceInfo DescribeCell(const OrvaneMap& map, projection::Cell cell)
{
    PlaceInfo place;
    place.cell = cell;
    place.centre = projection::CellCentre(cell.x, cell.y);
    if (!map.MapDataFile.empty())
        place.height = map.MapData.At(cell.x, cell.y);
    if (!map.JapanBitmap.IsEmpty()) {
        const std::uint8_t mask = map.JapanBitmap.Row8(cell.y)[static_cast<std::size_t>(cell.x)];
        place.placeClass = mask == kMaskJapan ? PlaceClass::kJapan
            : mask == kMaskForeign            ? PlaceClass::kForeign
                                              : PlaceClass::kSea;
    }
    return place;
}

std::string PositionText(projection::LonLat place)
{
    return std::string(place.lat < 0 ? "南緯" : "北緯") + DegreesMinutes(place.lat) + " "
        + (place.lon < 0 ? "西経" : "東経") + DegreesMinutes(place.lon);
}

std::string ReadoutText(const PlaceInfo& place)
{
    std::string text = PositionText(place.centre);
    if (place.height)
        text += (*place.height < 0 ? "  水深 " : "  標高 ") + Thousands(*place.height) + " m";
    switch (place.placeClass) {
    case PlaceClass::kSea: text += "  海"; break;
    case PlaceClass::kJapan:
        text += "  陸 (日本";
        if (!place.prefecture.empty())
            text.append("・").append(place.prefecture);
        text += ")";
        break;
    case PlaceClass::kForeign: text += "  陸 (外国)"; break;
    }
    return text;
}

} // namespace orvane
