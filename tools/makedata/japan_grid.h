// The cell grid of JapanMap.dat: 960 x 970 signed 16-bit little-endian heights
// in metres, rows from north (y = 0) to south, x from west to east, no header.
//
// A point (lon, lat in degrees) falls in cell
//   X = trunc((lon - 135.6) * 34.907646 + 480)
//   Y = trunc((M(lat * 0.0174532925) - M(0.621337213)) * -2004.5882688 + 485)
// with M(phi) = asinh(tan(phi)), the Mercator ordinate. X is linear in
// longitude and Y linear in M, with different scales (34.907646 cells per
// degree is about 2000.06 cells per radian, against 2004.5882688 per unit of M),
// so the cells are not square in Mercator units.
#pragma once

#include "projection.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orvane::makedata {

inline constexpr int kMapWidth = 960;
inline constexpr int kMapHeight = 970;
inline constexpr std::size_t kMapCells = std::size_t{kMapWidth} * kMapHeight;
inline constexpr std::size_t kMapFileBytes = kMapCells * sizeof(std::int16_t);  // 1,862,400

// The map's own constants (projection.h), in double precision.
inline constexpr double kCentreLon = static_cast<double>(projection::kCentralMeridian);  // at X = 480
inline constexpr double kCellsPerDegreeLon = static_cast<double>(projection::kPixelsPerDegree);
inline constexpr double kCentreX = kMapWidth / 2.0;
inline constexpr double kLatToRadians = static_cast<double>(projection::kDegreesToRadians);
inline constexpr double kCentrePhi = static_cast<double>(projection::kReferenceParallel);  // 35.6 N
inline constexpr double kCellsPerUnitM = -static_cast<double>(projection::kPixelsPerMercatorUnit);
inline constexpr double kCentreY = kMapHeight / 2.0;
// Rounding the extended constants to double gives the nearest doubles of the written values.
static_assert(kCentreLon == 135.6 && kCellsPerDegreeLon == 34.907646 && kLatToRadians == 0.0174532925 &&
              kCentrePhi == 0.621337213 && kCellsPerUnitM == 2004.5882688);

inline double MercatorOrdinate(double phi) { return std::asinh(std::tan(phi)); }

struct Cell {
    int x = 0;
    int y = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct LonLat {
    double lon = 0.0;
    double lat = 0.0;
};

struct CellPoint {
    double x = 0.0;
    double y = 0.0;
};

// Fractional cell position of a point: cell (x, y) spans x..x+1, y..y+1.
inline CellPoint CellPointOf(double lon, double lat) {
    return {
        (lon - kCentreLon) * kCellsPerDegreeLon + kCentreX,
        (MercatorOrdinate(lat * kLatToRadians) - MercatorOrdinate(kCentrePhi)) * -kCellsPerUnitM +
            kCentreY};
}

// The cell holding a point of the map's area (points outside give cells
// outside 0..959 x 0..969, except within one cell west or north of the map,
// where truncation towards zero folds them onto column or row 0).
inline Cell CellOf(double lon, double lat) {
    const CellPoint p = CellPointOf(lon, lat);
    return {static_cast<int>(std::trunc(p.x)), static_cast<int>(std::trunc(p.y))};
}

// Longitude and latitude of a fractional cell position (px, py); the centre
// of cell (x, y) is (x + 0.5, y + 0.5).
inline LonLat LonLatAt(double px, double py) {
    const double m = MercatorOrdinate(kCentrePhi) - (py - kCentreY) / kCellsPerUnitM;
    return {kCentreLon + (px - kCentreX) / kCellsPerDegreeLon,
            std::atan(std::sinh(m)) / kLatToRadians};
}

inline LonLat CellCentre(int x, int y) { return LonLatAt(x + 0.5, y + 0.5); }

inline std::size_t CellIndex(int x, int y) {
    return static_cast<std::size_t>(y) * kMapWidth + static_cast<std::size_t>(x);
}

}  // namespace orvane::makedata
