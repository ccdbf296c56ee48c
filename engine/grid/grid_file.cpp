#include "grid/grid_file.h"

#include <algorithm>

namespace orvane {

std::vector<std::uint8_t> EncodeGridFile(std::span<const std::int16_t> heights)
{
    std::vector<std::uint8_t> bytes(heights.size() * 2);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const auto value = static_cast<std::uint16_t>(heights[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return bytes;
}

void DecodeGridFile(std::span<const std::uint8_t> fileBytes, std::span<std::int16_t, kGridCells> cells)
{
    DecodeGridCells(fileBytes, cells);
}

void DecodeGridCells(std::span<const std::uint8_t> fileBytes, std::span<std::int16_t> cells)
{
    const std::size_t values = std::min(fileBytes.size() / 2, cells.size());
    for (std::size_t i = 0; i < values; ++i)
        cells[i] = static_cast<std::int16_t>(fileBytes[2 * i] | fileBytes[2 * i + 1] << 8);
    std::fill(cells.begin() + static_cast<std::ptrdiff_t>(values), cells.end(), std::int16_t { 0 });
}

std::vector<std::int16_t> DecodeGridFile(std::span<const std::uint8_t> fileBytes)
{
    std::vector<std::int16_t> cells(kGridCells);
    DecodeGridFile(fileBytes, std::span<std::int16_t, kGridCells>(cells));
    return cells;
}

} // namespace orvane
