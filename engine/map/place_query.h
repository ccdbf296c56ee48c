// What lies at a point of the map: the cell under a pixel of the shown map or under a longitude
// and latitude, where its centre is on the Earth, the grid's height there and whether the land
// mask calls it sea, Japan or foreign land; and that as the window's band says it.
#pragma once

#include "grid/projection.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

class OrvaneMap;

enum class PlaceClass : std::uint8_t { kSea, kJapan, kForeign };

struct PlaceInfo {
    projection::Cell cell;
    projection::LonLat centre; // of the cell
    std::optional<int> height; // metres; none without a grid
    PlaceClass placeClass { PlaceClass::kSea };
    std::string prefecture {}; // on Japanese land, the prefecture there when it is known (labels/prefecture_lookup.h)
};

// The full-size cell under a point of the shown 480 x 485 map (pixel x spans x to x + 1; each
// pixel holds 2 x 2 cells); none outside the map.
[[nodiscard]] std::optional<projection::Cell> CellOfShownPoint(double x, double y);
// The cell holding a longitude and latitude; none outside the map.
[[nodiscard]] std::optional<projection::Cell> CellOfLonLat(double lon, double lat);

// What the map holds at a cell of the grid; `map` has its land mask loaded.
[[nodiscard]] PlaceInfo DescribeCell(const OrvaneMap& map, projection::Cell cell);

// 北緯35°21.6′ 東経138°43.6′: degrees and minutes to a tenth.
[[nodiscard]] std::string PositionText(projection::LonLat place);
// The band's line: the position, then 標高 3,132 m or 水深 1,250 m when there is a grid, then 陸
// (日本 or 外国, 日本・長野県 with the prefecture) or 海.
[[nodiscard]] std::string ReadoutText(const PlaceInfo& place);

} // namespace orvane
