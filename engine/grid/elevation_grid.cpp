#include "grid/elevation_grid.h"

#include "core/file_io.h"
#include "grid/grid_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orvane {

ElevationGrid::ElevationGrid()
    : m_cells(PageBlock::Zeroed(kGridFileSize))
{
}

ElevationGrid::ElevationGrid(const ElevationGrid& other)
    : ElevationGrid()
{
    *this = other;
}

ElevationGrid& ElevationGrid::operator=(const ElevationGrid& other)
{
    if (this != &other)
        std::memcpy(m_cells.Data(), other.m_cells.Data(), kGridFileSize);
    return *this;
}

void ElevationGrid::Assign(std::span<const std::uint8_t> fileBytes)
{
    DecodeGridFile(fileBytes, std::span<std::int16_t, kGridCells>(CellData(), kGridCells));
}

void ElevationGrid::Clear() { std::memset(m_cells.Data(), 0, kGridFileSize); }

std::size_t ElevationGrid::Read(InputFile& file)
{
    // The file's little-endian values are the cells as this machine keeps them.
    static_assert(std::endian::native == std::endian::little);
    const std::span<std::uint8_t> bytes(static_cast<std::uint8_t*>(m_cells.Data()), kGridFileSize);
    std::size_t read = 0;
    try {
        read = file.ReadInto(bytes);
    } catch (...) {
        Clear();
        throw;
    }
    // A lone last byte is no whole value: its cell is 0 like those past the end.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(read / 2 * 2), bytes.end(), std::uint8_t { 0 });
    return read;
}

} // namespace orvane
