#include "grid/fine_grid.h"

#include "core/error.h"
#include "grid/grid_file.h"

#include <algorithm>
#include <cstdlib>

namespace orvane {

int GridScaleOfSize(std::uintmax_t bytes)
{
    for (int scale = 1; scale <= kMaxGridScale; ++scale)
        if (bytes == GridFileSizeAtScale(scale))
            return scale;
    return 0;
}

std::string GridSizeFault(std::string_view path, std::uintmax_t bytes)
{
    std::string sizes;
    for (int scale = 1; scale <= kMaxGridScale; ++scale)
        sizes += (scale == 1 ? "" : ", ") + std::to_string(GridFileSizeAtScale(scale));
    return "ファイル " + std::string(path) + " は " + std::to_string(bytes)
        + " バイトで、格子ではありません。960K × 970K (K = 1～" + std::to_string(kMaxGridScale) + ") の格子は " + sizes
        + " バイトです。";
}

GridCells CellsOf(const ElevationGrid& grid) { return { grid.Cells(), 1 }; }

FineGrid::FineGrid(std::span<const std::uint8_t> fileBytes, int scale)
    : m_scale(scale)
{
    if (scale < 1 || scale > kMaxGridScale || fileBytes.size() != GridFileSizeAtScale(scale))
        throw Error(GridSizeFault("the grid", fileBytes.size()));
    m_cells.resize(fileBytes.size() / 2);
    DecodeGridCells(fileBytes, m_cells);
}

void AverageToMap(const GridCells& fine, ElevationGrid& map)
{
    const int k = fine.scale;
    const std::int64_t blockCells = std::int64_t { k } * k;
    std::vector<std::int64_t> sums(kGridWidth);
    for (int y = 0; y < kGridHeight; ++y) {
        std::ranges::fill(sums, 0);
        for (int j = 0; j < k; ++j) {
            const auto row = fine.Row(y * k + j);
            for (std::size_t x = 0; x < row.size(); ++x)
                sums[x / static_cast<std::size_t>(k)] += row[x];
        }
        for (int x = 0; x < kGridWidth; ++x) {
            // Whole numbers throughout, so a half is exactly a half.
            const std::int64_t sum = sums[static_cast<std::size_t>(x)];
            const std::int64_t rounded = (2 * std::llabs(sum) + blockCells) / (2 * blockCells);
            map.Set(x, y, static_cast<std::int16_t>(sum < 0 ? -rounded : rounded));
        }
    }
}

} // namespace orvane
