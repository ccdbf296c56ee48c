// GSI's elevation tiles (標高タイル: dem_png, dem5a_png and the like) in a folder as fetched,
// z/x/y.png: the tiles of zoom level z are 256 x 256 pixels of spherical Mercator (EPSG:3857),
// tile (x, y) the x-th from 180 W and the y-th from 85.05 N. A pixel's 24-bit RGB value
// x = 65536 R + 256 G + B gives the height x * 0.01 m below 2^23, (x - 2^24) * 0.01 m above it, and
// no data at 2^23 itself; a pixel with alpha 0, and a missing tile, have no data either.
#pragma once

#include "gdal_handle.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::makedata::gsi {

inline constexpr int kTileSize = 256;
inline constexpr int kMaxTileZoom = 22;
inline constexpr double kTileNoData = -99999.0;

// A pixel's height, or nothing for no data.
[[nodiscard]] std::optional<double> TileHeight(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Whether `input` is a folder of tiles: one holding folders named by zoom levels holding folders
// named by columns of PNG files named by rows, or one such zoom level's folder.
[[nodiscard]] bool IsTileFolder(const std::string& input);

// The tiles as one raster for GDAL: the finest zoom level in the folder over the whole world, in
// 256 x 256 blocks read from their tiles when GDAL first asks for them, a Float32 band in metres
// whose nodata is kTileNoData; the coarser levels present are its overviews. Raises Error for a
// folder without tiles.
[[nodiscard]] Dataset TilePyramid(const std::string& input);

// Whether a dataset is one of TilePyramid's, whose overviews are opened through its band rather
// than by GDAL's open option.
[[nodiscard]] bool IsTilePyramid(GDALDatasetH dataset);

} // namespace orvane::makedata::gsi
