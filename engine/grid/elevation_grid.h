// The elevation grid: 960 x 970 signed metres, filled from the bytes of JapanMap.dat.
#pragma once

#include "core/page_block.h"
#include "grid/map_geometry.h"

#include <cstdint>
#include <span>

namespace orvane {

class InputFile;

// Cell (x, y) is the height in metres at pixel (x, y) of the work image; negative below sea level.
// Cells are kept row by row, the order in which the map passes visit them.
// The cells are zeroed pages from the system (core/page_block.h), which cost neither time nor
// memory until written: a grid never loaded is free.
class ElevationGrid {
public:
    ElevationGrid();
    ElevationGrid(const ElevationGrid& other);
    ElevationGrid& operator=(const ElevationGrid& other);

    [[nodiscard]] std::int16_t At(int x, int y) const { return CellData()[GridIndex(x, y)]; }
    void Set(int x, int y, std::int16_t metres) { CellData()[GridIndex(x, y)] = metres; }
    [[nodiscard]] std::span<const std::int16_t, kGridWidth> Row(int y) const
    {
        return std::span<const std::int16_t, kGridWidth>(CellData() + GridIndex(0, y), kGridWidth);
    }
    [[nodiscard]] std::span<const std::int16_t, kGridCells> Cells() const
    {
        return std::span<const std::int16_t, kGridCells>(CellData(), kGridCells);
    }

    // Fills the grid from the bytes of a JapanMap.dat (grid/grid_file.h). Cells that a short file
    // does not reach are 0.
    void Assign(std::span<const std::uint8_t> fileBytes);
    // The same from the file itself, read straight into the cells, at most kGridFileSize bytes of
    // it; answers the bytes read. A read error leaves every cell 0 and goes to the caller.
    std::size_t Read(InputFile& file);
    // Every cell 0.
    void Clear();

private:
    [[nodiscard]] std::int16_t* CellData() const { return static_cast<std::int16_t*>(m_cells.Data()); }

    PageBlock m_cells;
};

} // namespace orvane
