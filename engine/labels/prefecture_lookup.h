// Which prefecture a point lies in, by the prefectures' polygons: for the readout of a place on
// Japanese land and for keeping a prefecture's name inside it.
#pragma once

#include "grid/projection.h"
#include "labels/places.h"

#include <span>
#include <vector>

namespace orvane {

struct PlaceInfo;

class PrefectureIndex {
public:
    explicit PrefectureIndex(std::span<const PrefectureShape> prefectures);

    // The prefecture whose polygons hold the point, by the even-odd rule in longitude and
    // latitude as GIS tools test points in polygons; null outside them all.
    [[nodiscard]] const PrefectureShape* At(projection::LonLat point) const;
    // The prefecture whose outline passes nearest the point, within `kilometres` of it; null when
    // none does.
    [[nodiscard]] const PrefectureShape* Nearest(projection::LonLat point, double kilometres) const;

private:
    struct Edge {
        double lon0, lat0, lon1, lat1;
    };
    // A prefecture's edges, filed by the bands of latitude they cross.
    struct Outline {
        const PrefectureShape* shape { nullptr };
        double west { 0 }, east { 0 }, south { 0 }, north { 0 };
        std::vector<Edge> edges;
        std::vector<std::vector<std::uint32_t>> bands; // edge indices, kBandDegrees of latitude a band
    };
    [[nodiscard]] bool Holds(const Outline& outline, projection::LonLat point) const;

    std::vector<Outline> m_outlines;
};

// The index of the built-in prefectures, made once.
[[nodiscard]] const PrefectureIndex& BuiltInPrefectureIndex();

// How far off the polygons a point of Japanese land in the land mask may be and still be named
// for the nearest prefecture: the mask's coast and Natural Earth's differ by up to a cell.
inline constexpr double kCoastToleranceKm = 3.0;

// Names the prefecture of `point` in `place` when the map calls it Japanese land: the one that
// holds it, else the nearest within kCoastToleranceKm; none beyond (the southern Kurils, which
// the polygons lack).
void NamePrefecture(PlaceInfo& place, projection::LonLat point);

} // namespace orvane
