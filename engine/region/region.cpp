#include "region/region.h"

#include "grid/projection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <vector>

namespace orvane {
namespace {

constexpr double kEarthRadiusKm = 6371.0;
// Rounding at the frame's edges is no reason to refuse a box drawn on them.
constexpr double kEdgeSlackDegrees = 1e-9;

std::string Degrees(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A number of degrees: a decimal, or degrees:minutes[:seconds] with the sign before the degrees.
std::optional<double> DegreesOf(std::string_view text)
{
    std::vector<double> parts;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    while (true) {
        const std::size_t colon = std::min(text.find(':'), text.size());
        const std::string_view part = text.substr(0, colon);
        double value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.front() == '-' || part.front() == '+' || error != std::errc()
            || end != part.data() + part.size() || !std::isfinite(value))
            return std::nullopt;
        parts.push_back(value);
        if (colon == text.size())
            break;
        text.remove_prefix(colon + 1);
    }
    if (parts.size() > 3)
        return std::nullopt;
    // Minutes and seconds below 60, and whole where a finer part follows.
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i] >= 60 || (i + 1 < parts.size() && parts[i] != std::floor(parts[i])))
            return std::nullopt;
    if (parts.size() > 1 && parts[0] != std::floor(parts[0]))
        return std::nullopt;
    double degrees = 0;
    for (std::size_t i = 0; i < parts.size(); ++i)
        degrees += parts[i] / std::pow(60.0, static_cast<double>(i));
    return negative ? -degrees : degrees;
}

} // namespace

LonLatBox FrameBox()
{
    const projection::LonLat northWest = projection::LonLatAt(0, 0);
    const projection::LonLat southEast = projection::LonLatAt(kGridWidth, kGridHeight);
    return { northWest.lon, southEast.lon, southEast.lat, northWest.lat };
}

FrameRect AreaOfBox(const LonLatBox& box)
{
    const projection::CellPoint northWest = projection::CellPointOf(box.west, box.north);
    const projection::CellPoint southEast = projection::CellPointOf(box.east, box.south);
    return { northWest.x, northWest.y, southEast.x, southEast.y };
}

LonLatBox BoxOfArea(const FrameRect& area)
{
    const projection::LonLat northWest = projection::LonLatAt(area.left, area.top);
    const projection::LonLat southEast = projection::LonLatAt(area.right, area.bottom);
    return { northWest.lon, southEast.lon, southEast.lat, northWest.lat };
}

GroundSpan GroundSpanOf(const FrameRect& area)
{
    const LonLatBox box = BoxOfArea(area);
    constexpr double kRadians = std::numbers::pi / 180;
    const double middle = (box.north + box.south) / 2;
    return { (box.east - box.west) * kRadians * kEarthRadiusKm * std::cos(middle * kRadians),
             (box.north - box.south) * kRadians * kEarthRadiusKm };
}

LonLatBox ParseBox(std::string_view text)
{
    std::vector<double> values;
    const std::string_view whole = text;
    while (true) {
        const std::size_t slash = std::min(text.find('/'), text.size());
        const std::optional<double> value = DegreesOf(text.substr(0, slash));
        if (!value)
            throw RegionError("--region is W/E/S/N in degrees, such as 138/140.5/35/36:30, or a prefecture or region "
                              "of Japan by name, not '"
                              + std::string(whole) + "'");
        values.push_back(*value);
        if (slash == text.size())
            break;
        text.remove_prefix(slash + 1);
    }
    if (values.size() != 4)
        throw RegionError("--region W/E/S/N takes four numbers, west, east, south and north, not "
                          + std::to_string(values.size()));
    return { values[0], values[1], values[2], values[3] };
}

Region RegionOfBox(const LonLatBox& box, std::string name)
{
    if (!(box.east > box.west) || !(box.north > box.south))
        throw RegionError("the region " + name + " is empty: its east must lie east of its west and its north "
                          + "north of its south");
    const LonLatBox frame = FrameBox();
    if (box.west < frame.west - kEdgeSlackDegrees || box.east > frame.east + kEdgeSlackDegrees
        || box.south < frame.south - kEdgeSlackDegrees || box.north > frame.north + kEdgeSlackDegrees)
        throw RegionError("the region " + name + " passes the map's frame, which spans " + Degrees(frame.west) + " to "
                          + Degrees(frame.east) + " E and " + Degrees(frame.south) + " to " + Degrees(frame.north)
                          + " N");
    Region region;
    region.area = AreaOfBox(box);
    region.area = { std::max(region.area.left, 0.0), std::max(region.area.top, 0.0),
                    std::min(region.area.right, double(kGridWidth)),
                    std::min(region.area.bottom, double(kGridHeight)) };
    const GroundSpan span = GroundSpanOf(region.area);
    if (span.acrossKm < kMinRegionKm || span.downKm < kMinRegionKm) {
        char sizes[96];
        std::snprintf(sizes, sizeof sizes, "%.2f km x %.2f km: a region spans at least %g km each way", span.acrossKm,
                      span.downKm, kMinRegionKm);
        throw RegionError("the region " + name + " spans " + sizes);
    }
    region.name = std::move(name);
    return region;
}

FrameRect WidenToShape(const FrameRect& area, double aspect, const FrameRect& limit)
{
    FrameRect widened = area;
    if (area.Width() / area.Height() < aspect) {
        const double width = std::min(area.Height() * aspect, limit.Width());
        const double centre = (area.left + area.right) / 2;
        widened.left = std::clamp(centre - width / 2, limit.left, limit.right - width);
        widened.right = widened.left + width;
    } else {
        const double height = std::min(area.Width() / aspect, limit.Height());
        const double centre = (area.top + area.bottom) / 2;
        widened.top = std::clamp(centre - height / 2, limit.top, limit.bottom - height);
        widened.bottom = widened.top + height;
    }
    return widened;
}

FrameRect WithMargin(const FrameRect& area, double share)
{
    const double margin = share * std::max(area.Width(), area.Height());
    return { std::max(0.0, area.left - margin), std::max(0.0, area.top - margin),
             std::min(double(kGridWidth), area.right + margin), std::min(double(kGridHeight), area.bottom + margin) };
}

} // namespace orvane
