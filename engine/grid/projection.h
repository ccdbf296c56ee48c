// The map's Mercator projection onto the 960 x 970 grid, centred on 135.6 E 35.6 N:
//   X = (longitude - 135.6) x 34.907646 + 480
//   Y = (M(latitude x 0.0174532925) - M(0.621337213)) x (-2004.5882688) + 485,  M(phi) = asinh(tan phi)
// X is linear in longitude and Y in the Mercator ordinate, each with its own scale (34.907646
// cells a degree is about 2000.06 cells a radian, against 2004.5882688 a unit of M), so the cells
// are not square in Mercator units. The constants are written as the border list was always
// projected, in extended precision; the functions below work in double precision.
#pragma once

#include "grid/map_geometry.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace orvane::projection {

inline constexpr long double kCentralMeridian = 135.6L;     // degrees east, at column width / 2
inline constexpr long double kPixelsPerDegree = 34.907646L; // columns per degree of longitude
inline constexpr long double kDegreesToRadians = 0.0174532925L;
inline constexpr long double kReferenceParallel = 0.621337213L;       // 35.6 N in radians, at row height / 2
inline constexpr long double kPixelsPerMercatorUnit = -2004.5882688L; // negative: rows grow southward

inline constexpr double kCentreLongitude = static_cast<double>(kCentralMeridian);
inline constexpr double kCellsPerDegree = static_cast<double>(kPixelsPerDegree);
inline constexpr double kLatitudeToRadians = static_cast<double>(kDegreesToRadians);
inline constexpr double kCentrePhi = static_cast<double>(kReferenceParallel);
inline constexpr double kCellsPerMercatorUnit = -static_cast<double>(kPixelsPerMercatorUnit);
inline constexpr double kCentreX = kGridWidth / 2.0;
inline constexpr double kCentreY = kGridHeight / 2.0;
// Rounding the extended constants to double gives the nearest doubles of the written values.
static_assert(kCentreLongitude == 135.6 && kCellsPerDegree == 34.907646 && kLatitudeToRadians == 0.0174532925
              && kCentrePhi == 0.621337213 && kCellsPerMercatorUnit == 2004.5882688);

inline double MercatorOrdinate(double phi) { return std::asinh(std::tan(phi)); }

struct Cell {
    int x { 0 };
    int y { 0 };
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct LonLat {
    double lon { 0.0 };
    double lat { 0.0 };
};

struct CellPoint {
    double x { 0.0 };
    double y { 0.0 };
};

// Fractional cell position of a point: cell (x, y) spans x..x+1, y..y+1.
inline CellPoint CellPointOf(double lon, double lat)
{
    return { (lon - kCentreLongitude) * kCellsPerDegree + kCentreX,
             (MercatorOrdinate(lat * kLatitudeToRadians) - MercatorOrdinate(kCentrePhi)) * -kCellsPerMercatorUnit
                 + kCentreY };
}

// The cell holding a point of the map's area (points outside give cells outside 0..959 x 0..969,
// except within one cell west or north of the map, where truncation toward zero folds them onto
// column or row 0).
inline Cell CellOf(double lon, double lat)
{
    const CellPoint p = CellPointOf(lon, lat);
    return { static_cast<int>(std::trunc(p.x)), static_cast<int>(std::trunc(p.y)) };
}

// Longitude and latitude of a fractional cell position; the centre of cell (x, y) is
// (x + 0.5, y + 0.5).
inline LonLat LonLatAt(double px, double py)
{
    const double m = MercatorOrdinate(kCentrePhi) - (py - kCentreY) / kCellsPerMercatorUnit;
    return { kCentreLongitude + (px - kCentreX) / kCellsPerDegree, std::atan(std::sinh(m)) / kLatitudeToRadians };
}

inline LonLat CellCentre(int x, int y) { return LonLatAt(x + 0.5, y + 0.5); }

// EPSG:3857 is Mercator on a sphere of radius 6378137 m with lon_0 = 0, taking WGS 84
// longitude/latitude as spherical coordinates: x = R lon, y = R M(lat). That is the map's own
// projection up to scales and offsets, so the map is an affine image in it, with pixels that
// are not square. The map multiplies latitudes by 0.0174532925 where EPSG:3857 uses pi/180; they
// differ by 1.1e-9 relative, which moves a row boundary by less than 3e-6 of a cell.
inline constexpr const char* kMercatorCrs = "EPSG:3857";
inline constexpr double kMercatorSphereRadius = 6378137.0;

// The GDAL geotransform of the map in EPSG:3857 metres, for an image of `cellsPerPixel` x
// `cellsPerPixel` cells a pixel (1 for the 960 x 970 grid, 2 for the 480 x 485 map): x and y of
// the top-left corner, then the pixel's width, 0, 0 and (negative) height in between.
inline std::array<double, 6> MercatorGeoTransform(int cellsPerPixel = 1)
{
    const double perDegree = kMercatorSphereRadius * (std::numbers::pi / 180.0);
    return { perDegree * LonLatAt(0, 0).lon,
             cellsPerPixel * perDegree / kCellsPerDegree,
             0.0,
             kMercatorSphereRadius * (MercatorOrdinate(kCentrePhi) + kCentreY / kCellsPerMercatorUnit),
             0.0,
             -cellsPerPixel * kMercatorSphereRadius / kCellsPerMercatorUnit };
}

} // namespace orvane::projection
