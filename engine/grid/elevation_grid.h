// The elevation grid: 960 x 970 signed metres, filled from the bytes of JapanMap.dat.
#pragma once

#include "grid/map_geometry.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace orvane {

// Cell (x, y) is the height in metres at pixel (x, y) of the work image; negative below sea level.
// Cells are kept row by row, the order in which the map passes visit them.
// The cells are zeroed pages from the system, which cost neither time nor memory until written:
// a grid never loaded is free.
class ElevationGrid {
public:
    ElevationGrid();
    ElevationGrid(const ElevationGrid& other);
    ElevationGrid& operator=(const ElevationGrid& other);

    [[nodiscard]] std::int16_t At(int x, int y) const { return m_cells[GridIndex(x, y)]; }
    void Set(int x, int y, std::int16_t metres) { m_cells[GridIndex(x, y)] = metres; }
    [[nodiscard]] std::span<const std::int16_t, kGridWidth> Row(int y) const
    {
        return std::span<const std::int16_t, kGridWidth>(m_cells.get() + GridIndex(0, y), kGridWidth);
    }
    [[nodiscard]] std::span<const std::int16_t, kGridCells> Cells() const
    {
        return std::span<const std::int16_t, kGridCells>(m_cells.get(), kGridCells);
    }

    // Fills the grid from the bytes of a JapanMap.dat (grid/grid_file.h). Cells that a short file
    // does not reach are 0.
    void Assign(std::span<const std::uint8_t> fileBytes);

private:
    struct Free {
        void operator()(std::int16_t* cells) const { std::free(cells); }
    };
    std::unique_ptr<std::int16_t[], Free> m_cells;
};

} // namespace orvane
