// Grids finer than the map: 960 K x 970 K cells of 1/K the map's cell each way (K = 1 to 8), in
// the layout of JapanMap.dat (grid/grid_file.h), so that the file's size tells K. The designed
// passes keep drawing from the 960 x 970 grid, which is the fine grid averaged; maps at print
// size take their heights from the fine grid itself (grid/scaled_heights.h).
#pragma once

#include "grid/elevation_grid.h"
#include "grid/frame_view.h"
#include "grid/map_geometry.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

constexpr int kMaxGridScale = 8;

// The size of the grid file of 960 scale x 970 scale cells.
[[nodiscard]] constexpr std::size_t GridFileSizeAtScale(int scale)
{
    return kGridFileSize * static_cast<std::size_t>(scale) * static_cast<std::size_t>(scale);
}

// The K of a grid file of `bytes`, or 0 when no K from 1 to kMaxGridScale gives that size.
[[nodiscard]] int GridScaleOfSize(std::uintmax_t bytes);

// Why a grid file of `bytes` is refused, naming the sizes a grid may have.
[[nodiscard]] std::string GridSizeFault(std::string_view path, std::uintmax_t bytes);

// Heights row by row from the north-west cell, borrowed: in the layout of JapanMap.dat at `scale`
// cells a map cell each way, or, given `columns` and `rows`, a grid of that many cells over `area`
// of the frame alone (grid/region_grid.h).
struct GridCells {
    std::span<const std::int16_t> cells;
    int scale { 1 };
    int columns { 0 }; // 0: the whole frame at `scale`
    int rows { 0 };
    FrameRect area {};

    [[nodiscard]] int Width() const { return columns > 0 ? columns : kGridWidth * scale; }
    [[nodiscard]] int Height() const { return columns > 0 ? rows : kGridHeight * scale; }
    [[nodiscard]] std::span<const std::int16_t> Row(int y) const
    {
        return cells.subspan(static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()),
                             static_cast<std::size_t>(Width()));
    }
    // K for the whole frame at a whole number K of cells a map cell; 0 for a grid of a part.
    [[nodiscard]] int WholeScale() const { return columns > 0 ? 0 : scale; }
    // The grid's cells a map cell, each way.
    [[nodiscard]] double PerCellX() const { return Width() / area.Width(); }
    [[nodiscard]] double PerCellY() const { return Height() / area.Height(); }
    // The grid's coordinate of a full-size cell coordinate, along each axis (grid cell i spans
    // i..i+1).
    [[nodiscard]] double GridX(double cellX) const { return (cellX - area.left) * PerCellX(); }
    [[nodiscard]] double GridY(double cellY) const { return (cellY - area.top) * PerCellY(); }
};

// The 960 x 970 grid as GridCells of scale 1.
[[nodiscard]] GridCells CellsOf(const ElevationGrid& grid);

// A grid of 960 K x 970 K cells; empty until given its cells.
class FineGrid {
public:
    FineGrid() = default;
    // Decodes a grid file of GridFileSizeAtScale(scale) bytes; raises orvane::Error for any other
    // size or a scale out of 1..kMaxGridScale.
    FineGrid(std::span<const std::uint8_t> fileBytes, int scale);

    [[nodiscard]] bool IsEmpty() const { return m_cells.empty(); }
    [[nodiscard]] int Scale() const { return m_scale; }
    [[nodiscard]] GridCells Cells() const { return { m_cells, m_scale }; }

private:
    int m_scale { 0 };
    std::vector<std::int16_t> m_cells;
};

// Each cell of `map` the area average of the K x K cells of `fine` it covers, rounded to the
// nearest metre, halves away from zero; at K = 1 the cells themselves.
void AverageToMap(const GridCells& fine, ElevationGrid& map);

} // namespace orvane
