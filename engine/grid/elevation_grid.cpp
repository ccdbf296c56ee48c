#include "grid/elevation_grid.h"

#include "grid/grid_file.h"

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
    DecodeGridFile(fileBytes, std::span<std::int16_t, kGridCells>(m_cells.get(), kGridCells));
}

} // namespace orvane
