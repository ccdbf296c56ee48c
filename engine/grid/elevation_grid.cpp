#include "grid/elevation_grid.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orvane {

ElevationGrid::ElevationGrid()
    : m_cells(static_cast<std::int16_t*>(std::calloc(kGridCells, sizeof(std::int16_t))))
{
    if (!m_cells)
        throw std::bad_alloc();
}

ElevationGrid::ElevationGrid(const ElevationGrid& other)
    : ElevationGrid()
{
    *this = other;
}

ElevationGrid& ElevationGrid::operator=(const ElevationGrid& other)
{
    if (this != &other)
        std::memcpy(m_cells.get(), other.m_cells.get(), kGridFileSize);
    return *this;
}

void ElevationGrid::Assign(std::span<const std::uint8_t> fileBytes)
{
    const std::size_t values = std::min(fileBytes.size(), kGridFileSize) / 2;
    for (std::size_t i = 0; i < values; ++i)
        m_cells[i] = static_cast<std::int16_t>(fileBytes[2 * i] | fileBytes[2 * i + 1] << 8);
    // A short file leaves the rest at sea level, never at a value read earlier.
    std::memset(m_cells.get() + values, 0, (kGridCells - values) * sizeof(std::int16_t));
}

} // namespace orvane
