#include "grid/scaled_heights.h"

#include <algorithm>

namespace orvane {
namespace {

// Where a pixel centre at `position` (in grid cells) falls between two cell centres.
ScaledHeights::Span BetweenCentres(double position, int cells)
{
    const double f = position - 0.5;
    if (f <= 0)
        return { 0, 0, 0.0 };
    if (f >= cells - 1)
        return { cells - 1, cells - 1, 0.0 };
    const int first = static_cast<int>(f);
    return { first, first + 1, f - first };
}

// The pixel centre of `pixel` in grid cells. At K' = 1 this is (pixel + 0.5) / K, the position
// the maps at print size have always interpolated at.
double CentreOf(int pixel, int gridScale, int scale) { return (static_cast<double>(pixel) + 0.5) * gridScale / scale; }

} // namespace

double HeightAt(const ElevationGrid& heights, double x, double y)
{
    const ScaledHeights::Span column = BetweenCentres(x, kGridWidth);
    const ScaledHeights::Span row = BetweenCentres(y, kGridHeight);
    const auto top = heights.Row(row.first);
    const auto bottom = heights.Row(row.second);
    const auto a = static_cast<std::size_t>(column.first);
    const auto b = static_cast<std::size_t>(column.second);
    const double upper = top[a] + (top[b] - top[a]) * column.t;
    const double lower = bottom[a] + (bottom[b] - bottom[a]) * column.t;
    return upper + (lower - upper) * row.t;
}

ScaledHeights::ScaledHeights(const GridCells& grid, int scale)
    : m_grid(grid)
    , m_scale(scale)
    , m_columns(static_cast<std::size_t>(Width()))
{
    for (int x = 0; x < Width(); ++x) {
        auto& column = m_columns[static_cast<std::size_t>(x)];
        if (m_grid.scale > m_scale)
            column.first = static_cast<int>(std::int64_t { x } * m_grid.scale / m_scale);
        else if (m_grid.scale < m_scale)
            column = BetweenCentres(CentreOf(x, m_grid.scale, m_scale), m_grid.Width());
        else
            column.first = x;
    }
}

void ScaledHeights::Row(int y, std::span<double> heights) const
{
    if (m_grid.scale > m_scale) {
        AverageRow(y, heights);
    } else if (m_grid.scale < m_scale) {
        InterpolateRow(y, heights);
    } else {
        const auto row = m_grid.Row(y);
        std::ranges::copy(row, heights.begin());
    }
}

std::int64_t ScaledHeights::Overlap(int pixel, int cell) const
{
    // Pixel p spans p K'..(p + 1) K' and cell c spans c K..(c + 1) K, in units of 1/K of a cell.
    const std::int64_t start = std::max(std::int64_t { pixel } * m_grid.scale, std::int64_t { cell } * m_scale);
    const std::int64_t end = std::min(std::int64_t { pixel + 1 } * m_grid.scale, std::int64_t { cell + 1 } * m_scale);
    return std::max<std::int64_t>(0, end - start);
}

// Whole-number weights make the sum exact: the only rounding is the final division.
void ScaledHeights::AverageRow(int y, std::span<double> heights) const
{
    std::vector<std::int64_t> columnSums(static_cast<std::size_t>(m_grid.Width()), 0);
    const int firstRow = static_cast<int>(std::int64_t { y } * m_grid.scale / m_scale);
    for (int row = firstRow; row < m_grid.Height(); ++row) {
        const std::int64_t weight = Overlap(y, row);
        if (weight == 0)
            break;
        const auto cells = m_grid.Row(row);
        for (std::size_t i = 0; i < cells.size(); ++i)
            columnSums[i] += weight * cells[i];
    }
    const double area = static_cast<double>(m_grid.scale) * m_grid.scale;
    for (int x = 0; x < Width(); ++x) {
        std::int64_t sum = 0;
        for (int column = m_columns[static_cast<std::size_t>(x)].first; column < m_grid.Width(); ++column) {
            const std::int64_t weight = Overlap(x, column);
            if (weight == 0)
                break;
            sum += weight * columnSums[static_cast<std::size_t>(column)];
        }
        heights[static_cast<std::size_t>(x)] = static_cast<double>(sum) / area;
    }
}

void ScaledHeights::InterpolateRow(int y, std::span<double> heights) const
{
    const Span row = BetweenCentres(CentreOf(y, m_grid.scale, m_scale), m_grid.Height());
    const auto top = m_grid.Row(row.first);
    const auto bottom = m_grid.Row(row.second);
    for (std::size_t x = 0; x < m_columns.size(); ++x) {
        const Span& column = m_columns[x];
        const auto a = static_cast<std::size_t>(column.first);
        const auto b = static_cast<std::size_t>(column.second);
        const double upper = top[a] + (top[b] - top[a]) * column.t;
        const double lower = bottom[a] + (bottom[b] - bottom[a]) * column.t;
        heights[x] = upper + (lower - upper) * row.t;
    }
}

} // namespace orvane
