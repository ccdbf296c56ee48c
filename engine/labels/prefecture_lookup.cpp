#include "labels/prefecture_lookup.h"

#include "map/place_query.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace orvane {
namespace {

constexpr double kBandDegrees = 0.05;
constexpr double kKmPerDegree = 6371.0088 * std::numbers::pi / 180;

// The distance in km from a point to a segment, on the plane that is true to scale at the point.
double DistanceKm(projection::LonLat point, double lon0, double lat0, double lon1, double lat1)
{
    const double xScale = std::cos(point.lat * std::numbers::pi / 180);
    const double ax = (lon0 - point.lon) * xScale, ay = lat0 - point.lat;
    const double bx = (lon1 - point.lon) * xScale, by = lat1 - point.lat;
    const double dx = bx - ax, dy = by - ay;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(-(ax * dx + ay * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(ax + t * dx, ay + t * dy) * kKmPerDegree;
}

} // namespace

PrefectureIndex::PrefectureIndex(std::span<const PrefectureShape> prefectures)
{
    for (const PrefectureShape& shape : prefectures) {
        Outline outline;
        outline.shape = &shape;
        outline.west = outline.south = std::numeric_limits<double>::infinity();
        outline.east = outline.north = -std::numeric_limits<double>::infinity();
        for (const auto& ring : shape.rings)
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const projection::LonLat a = ring[i];
                const projection::LonLat b = ring[(i + 1) % ring.size()];
                outline.edges.push_back({ a.lon, a.lat, b.lon, b.lat });
                outline.west = std::min(outline.west, a.lon);
                outline.east = std::max(outline.east, a.lon);
                outline.south = std::min(outline.south, a.lat);
                outline.north = std::max(outline.north, a.lat);
            }
        if (outline.edges.empty())
            continue;
        outline.bands.resize(static_cast<std::size_t>((outline.north - outline.south) / kBandDegrees) + 1);
        for (std::size_t i = 0; i < outline.edges.size(); ++i) {
            const Edge& e = outline.edges[i];
            const auto first = static_cast<std::size_t>((std::min(e.lat0, e.lat1) - outline.south) / kBandDegrees);
            const auto last = static_cast<std::size_t>((std::max(e.lat0, e.lat1) - outline.south) / kBandDegrees);
            for (std::size_t band = first; band <= last && band < outline.bands.size(); ++band)
                outline.bands[band].push_back(static_cast<std::uint32_t>(i));
        }
        m_outlines.push_back(std::move(outline));
    }
}

bool PrefectureIndex::Holds(const Outline& outline, projection::LonLat point) const
{
    if (!(point.lon >= outline.west && point.lon <= outline.east && point.lat >= outline.south
          && point.lat <= outline.north))
        return false;
    const auto band =
        std::min(static_cast<std::size_t>((point.lat - outline.south) / kBandDegrees), outline.bands.size() - 1);
    // A ray to the east crosses the outline an odd number of times from inside it.
    bool inside = false;
    for (const std::uint32_t i : outline.bands[band]) {
        const Edge& e = outline.edges[i];
        if ((e.lat0 > point.lat) != (e.lat1 > point.lat)
            && point.lon < e.lon0 + (point.lat - e.lat0) * (e.lon1 - e.lon0) / (e.lat1 - e.lat0))
            inside = !inside;
    }
    return inside;
}

const PrefectureShape* PrefectureIndex::At(projection::LonLat point) const
{
    for (const Outline& outline : m_outlines)
        if (Holds(outline, point))
            return outline.shape;
    return nullptr;
}

const PrefectureShape* PrefectureIndex::Nearest(projection::LonLat point, double kilometres) const
{
    const double reachLat = kilometres / kKmPerDegree;
    const double reachLon = reachLat / std::max(0.1, std::cos(point.lat * std::numbers::pi / 180));
    const PrefectureShape* nearest = nullptr;
    double best = kilometres;
    for (const Outline& outline : m_outlines) {
        if (point.lon < outline.west - reachLon || point.lon > outline.east + reachLon
            || point.lat < outline.south - reachLat || point.lat > outline.north + reachLat)
            continue;
        for (const Edge& e : outline.edges) {
            if (std::min(e.lat0, e.lat1) > point.lat + reachLat || std::max(e.lat0, e.lat1) < point.lat - reachLat)
                continue;
            const double distance = DistanceKm(point, e.lon0, e.lat0, e.lon1, e.lat1);
            if (distance <= best) {
                best = distance;
                nearest = outline.shape;
            }
        }
    }
    return nearest;
}

const PrefectureIndex& BuiltInPrefectureIndex()
{
    static const PrefectureIndex index(BuiltInPlaces().prefectures);
    return index;
}

void NamePrefecture(PlaceInfo& place, projection::LonLat point)
{
    if (place.placeClass != PlaceClass::kJapan)
        return;
    const PrefectureIndex& index = BuiltInPrefectureIndex();
    const PrefectureShape* prefecture = index.At(point);
    if (!prefecture)
        prefecture = index.Nearest(point, kCoastToleranceKm);
    if (prefecture)
        place.prefecture = prefecture->name;
}

} // namespace orvane
