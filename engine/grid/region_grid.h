// A grid of heights over a region of the frame: the file orvane-makedata --region writes and
// --grid reads. Its first 1024 bytes are a header of text lines "key: value", which says where the
// grid lies; its cells follow as JapanMap.dat's do:
//
//     ORVANE REGION GRID 1                  the first line, as it is
//     area: LEFT TOP RIGHT BOTTOM           the region in the full-size map's cell coordinates
//                                           (cell (x, y) spans x..x+1, y..y+1), as exact doubles
//     cells: COLUMNS ROWS                   the grid's size; its cells divide the area evenly
//     lonlat: WEST EAST SOUTH NORTH         the same region in degrees, for people
//     crs: EPSG:3857                        the cells as a GIS tool places them:
//     geotransform: X0 DX 0 Y0 0 DY         GDAL's geotransform in EPSG:3857 metres
//     cell-size: METRES                     a cell's width on the ground at the region's centre
//     name: 長野県                           the region's name, when it was asked for by one
//
// padded with spaces to byte 1023, which is a line break; then COLUMNS x ROWS heights as
// little-endian int16 metres, row by row from the north-west cell, and nothing after them. Lines
// of other keys and lines starting with "#" are skipped, so that the header may grow. GDAL reads
// the cells as a raw band at offset 1024 (README: Region grids). A grid is at most
// kMaxRegionGridCells cells.
#pragma once

#include "core/page_block.h"
#include "grid/fine_grid.h"
#include "grid/frame_view.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

inline constexpr std::size_t kRegionGridHeaderBytes = 1024;
inline constexpr std::string_view kRegionGridMagic = "ORVANE REGION GRID 1\n";
// 200 MB of heights: 長野県 at 30 m cells takes about 40 million.
inline constexpr std::int64_t kMaxRegionGridCells = 100'000'000;

// Where a region grid lies and its size.
struct RegionGridShape {
    FrameRect area;
    int columns { 0 };
    int rows { 0 };
    std::string name; // UTF-8, one line; empty for a box

    [[nodiscard]] std::uint64_t Cells() const { return std::uint64_t(columns) * std::uint64_t(rows); }
    [[nodiscard]] std::uint64_t FileSize() const { return kRegionGridHeaderBytes + 2 * Cells(); }
};

// Whether a file's first bytes are a region grid's.
[[nodiscard]] bool IsRegionGridHeader(std::span<const std::uint8_t> firstBytes);

// The header of a grid of `shape`: kRegionGridHeaderBytes bytes.
[[nodiscard]] std::string RegionGridHeader(const RegionGridShape& shape);

// The shape a header gives; raises Error, in the words the window shows, naming `path`, when the
// header is not a region grid's, lacks its area or size, or gives an area outside the frame or more
// than kMaxRegionGridCells cells.
[[nodiscard]] RegionGridShape ReadRegionGridHeader(std::span<const std::uint8_t> header, std::string_view path);

// The grid's cells a ground metre across at the area's centre; for the header and for messages.
[[nodiscard]] double CellSizeMetres(const RegionGridShape& shape);

// A region grid read: its cells in memory.
class RegionGrid {
public:
    RegionGrid() = default;
    // Reads the file at `path`; raises Error (the header's faults, a file whose length is not
    // its header's) or the file-open error.
    explicit RegionGrid(const std::string& path);
    RegionGrid(RegionGridShape shape, std::span<const std::int16_t> cells);

    [[nodiscard]] bool IsEmpty() const { return m_shape.Cells() == 0; }
    [[nodiscard]] const RegionGridShape& Shape() const { return m_shape; }
    [[nodiscard]] const FrameRect& Area() const { return m_shape.area; }
    [[nodiscard]] GridCells Cells() const { return { CellSpan(), 1, m_shape.columns, m_shape.rows, m_shape.area }; }
    // The file's CRC-32 (grid/grid_source.h's), taken as it was read: its side file is checked
    // against it without the file being read again. 0 for a grid not read from a file.
    [[nodiscard]] std::uint32_t FileCrc32() const { return m_fileCrc32; }

private:
    [[nodiscard]] std::span<const std::int16_t> CellSpan() const
    {
        return { static_cast<const std::int16_t*>(m_cells.Data()), static_cast<std::size_t>(m_shape.Cells()) };
    }

    RegionGridShape m_shape;
    // Read straight into huge pages, not cleared first: the file fills every cell.
    PageBlock m_cells;
    std::uint32_t m_fileCrc32 { 0 };
};

// The full-size cells `region` covers wholly, each set to the area average of the region's cells
// over it, rounded as AverageToMap rounds; the others are left. So the 960 x 970 map shows the
// region's heights as the whole frame's finer grid would.
void AverageRegionIntoMap(const GridCells& region, ElevationGrid& map);

} // namespace orvane
