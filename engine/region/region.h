// A region of the map: a part of its frame drawn alone, at a larger scale than the whole, in the
// same Mercator projection, so that a region map is the same place as that part of the whole map.
// A region is asked for as a box of longitudes and latitudes, W/E/S/N in GMT's order, or by name
// (region_names.h), and must lie inside the frame and span at least kMinRegionKm each way.
#pragma once

#include "grid/frame_view.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane {

// Why a region cannot be drawn, in the command line's words.
class RegionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Degrees east and north.
struct LonLatBox {
    double west { 0 };
    double east { 0 };
    double south { 0 };
    double north { 0 };
};

// The least a region spans on the ground each way.
inline constexpr double kMinRegionKm = 2.0;

struct Region {
    FrameRect area;
    std::string name; // a prefecture's or a region's name, or the box as written
    bool named { false };
};

// The frame's outer edges in degrees: 121.85 to 149.35 E, 23.58 to 46.05 N.
[[nodiscard]] LonLatBox FrameBox();
// A box in the frame's cell coordinates, by the map's projection, and back.
[[nodiscard]] FrameRect AreaOfBox(const LonLatBox& box);
[[nodiscard]] LonLatBox BoxOfArea(const FrameRect& area);

// The box of "W/E/S/N": each a decimal number of degrees or degrees and minutes (and seconds) as
// GMT writes them, 138:30 or 138:30:15; raises RegionError for anything else.
[[nodiscard]] LonLatBox ParseBox(std::string_view text);

// `box` as a region, refused with its reason (RegionError) when it is empty or turned inside out,
// passes the frame's edges, or spans less than kMinRegionKm either way.
[[nodiscard]] Region RegionOfBox(const LonLatBox& box, std::string name);

// The ground a region spans at its centre, east-west and north-south, in km on the sphere of
// 6,371 km.
struct GroundSpan {
    double acrossKm { 0 };
    double downKm { 0 };
};
[[nodiscard]] GroundSpan GroundSpanOf(const FrameRect& area);

// `area` grown about its centre, across or down, until its width over its height is `aspect` (in
// the frame's cells, which its pixels keep square), moved back inside `limit` where it would pass
// it, and no larger than `limit`: a region widened to the shape of a page's map. `area` must lie in
// `limit`.
[[nodiscard]] FrameRect WidenToShape(const FrameRect& area, double aspect, const FrameRect& limit);

// `area` grown by `share` of its larger side on every side, within the frame.
[[nodiscard]] FrameRect WithMargin(const FrameRect& area, double share);

} // namespace orvane
