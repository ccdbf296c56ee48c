// The elevation grid: 960 x 970 signed metres, and the reader of its file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace orvane {

constexpr int kGridWidth = 960;
constexpr int kGridHeight = 970;
constexpr std::size_t kGridCells = std::size_t { kGridWidth } * kGridHeight;
// JapanMap.dat: little-endian int16 row by row from the north row; bytes past this are ignored.
constexpr std::size_t kGridFileSize = kGridCells * 2;

// Cell (x, y) is the height in metres at pixel (x, y) of the work image; negative below sea level.
// Cells are kept row by row, the order in which the map passes visit them.
class ElevationGrid {
public:
    [[nodiscard]] std::int16_t At(int x, int y) const { return m_cells[Index(x, y)]; }
    void Set(int x, int y, std::int16_t metres) { m_cells[Index(x, y)] = metres; }
    [[nodiscard]] std::span<const std::int16_t, kGridWidth> Row(int y) const
    {
        return std::span<const std::int16_t, kGridWidth>(m_cells.data() + Index(0, y), kGridWidth);
    }
    void Clear() { m_cells.fill(0); }

    // Fills the grid from the bytes of a JapanMap.dat. Cells that a short file does not reach are 0.
    void Assign(std::span<const std::uint8_t> fileBytes);

private:
    static std::size_t Index(int x, int y) { return static_cast<std::size_t>(y) * kGridWidth + static_cast<std::size_t>(x); }

    std::array<std::int16_t, kGridCells> m_cells {};
};

} // namespace orvane
