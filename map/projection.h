// The map's Mercator projection onto the 960 x 970 grid, centred on 135.6 E 35.6 N:
//   X = (longitude - 135.6) x 34.907646 + 480
//   Y = (M(latitude x 0.0174532925) - M(0.621337213)) x (-2004.5882688) + 485,  M(phi) = asinh(tan phi)
// X is linear in longitude and Y in the Mercator ordinate, each with its own scale. The constants
// are written as the border list was always projected, in extended precision.
#pragma once

namespace orvane::projection {

inline constexpr long double kCentralMeridian = 135.6L;      // degrees east, at column width / 2
inline constexpr long double kPixelsPerDegree = 34.907646L;  // columns per degree of longitude
inline constexpr long double kDegreesToRadians = 0.0174532925L;
inline constexpr long double kReferenceParallel = 0.621337213L; // 35.6 N in radians, at row height / 2
inline constexpr long double kPixelsPerMercatorUnit = -2004.5882688L; // negative: rows grow southward

} // namespace orvane::projection
