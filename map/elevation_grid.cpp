#include "elevation_grid.h"

#include <algorithm>
#include <cstring>

namespace orvane {

void ElevationGrid::Assign(std::span<const std::uint8_t> fileBytes)
{
    const std::size_t values = std::min(fileBytes.size(), kGridFileSize) / 2;
    for (std::size_t i = 0; i < values; ++i)
        m_cells[i] = static_cast<std::int16_t>(fileBytes[2 * i] | fileBytes[2 * i + 1] << 8);
    // A short file leaves the rest at sea level, never at a value read earlier.
    std::memset(m_cells.data() + values, 0, (kGridCells - values) * sizeof(std::int16_t));
}

} // namespace orvane
