// JapanMap.dat, the file of the elevation grid: its kGridCells heights as little-endian int16,
// row by row from the north-west cell, and nothing else. The engine reads it, orvane-makedata
// writes it.
#pragma once

#include "grid/map_geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// The bytes of a JapanMap.dat holding `heights`: kGridFileSize of them for a whole grid.
[[nodiscard]] std::vector<std::uint8_t> EncodeGridFile(std::span<const std::int16_t> heights);

// Fills `cells` from the bytes of a JapanMap.dat. Bytes past kGridFileSize are ignored; cells that
// a short file does not reach with a whole value are 0 (sea level), never a value read earlier.
void DecodeGridFile(std::span<const std::uint8_t> fileBytes, std::span<std::int16_t, kGridCells> cells);

// Fills `cells` from the bytes of a grid file of any number of cells (grid/fine_grid.h), as the
// above: bytes past the cells are ignored, cells past the bytes are 0.
void DecodeGridCells(std::span<const std::uint8_t> fileBytes, std::span<std::int16_t> cells);

// The same, into a new grid of kGridCells heights.
[[nodiscard]] std::vector<std::int16_t> DecodeGridFile(std::span<const std::uint8_t> fileBytes);

} // namespace orvane
