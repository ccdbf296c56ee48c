// The sizes every part of the map shares: the elevation grid, the work image drawn over it cell
// for pixel, and the base image shown and saved at half its size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

constexpr int kGridWidth = 960;
constexpr int kGridHeight = 970;
constexpr std::size_t kGridCells = std::size_t { kGridWidth } * kGridHeight;
// The size of JapanMap.dat (grid/grid_file.h): two bytes a cell; bytes past this are ignored.
constexpr std::size_t kGridFileSize = kGridCells * sizeof(std::int16_t);

// Cells and pixels are kept row by row from the north-west corner.
[[nodiscard]] constexpr std::size_t GridIndex(int x, int y)
{
    return static_cast<std::size_t>(y) * kGridWidth + static_cast<std::size_t>(x);
}

constexpr int kWorkWidth = kGridWidth;
constexpr int kWorkHeight = kGridHeight;
constexpr int kBaseWidth = kWorkWidth / 2;
constexpr int kBaseHeight = kWorkHeight / 2;

} // namespace orvane
