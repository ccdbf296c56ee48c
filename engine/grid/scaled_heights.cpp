#include "grid/scaled_heights.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// Where a position (in grid cells) falls between two cell centres: the first and the share of the
// second.
struct Between {
    int first { 0 };
    int second { 0 };
    double t { 0.0 };
};

Between BetweenCentres(double position, int cells)
{
    const double f = position - 0.5;
    if (f <= 0)
        return { 0, 0, 0.0 };
    if (f >= cells - 1)
        return { cells - 1, cells - 1, 0.0 };
    const int first = static_cast<int>(f);
    return { first, first + 1, f - first };
}

// The cubic B-spline's four weights for a position `t` (0 to 1) past the second of four cell
// centres, as GDAL weighs them for -r cubicspline.
ScaledHeights::Taps SplineTaps(double position)
{
    const double u = position - 0.5;
    const double base = std::floor(u);
    const double t = u - base;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return { static_cast<int>(base) - 1,
             { (1 - t) * (1 - t) * (1 - t) / 6, (3 * t3 - 6 * t2 + 4) / 6, (-3 * t3 + 3 * t2 + 3 * t + 1) / 6,
               t3 / 6 } };
}

// The cells of an axis of `cells` each pixel of `pixels` covers, the pixel spanning grid cells
// cellOf(p) .. cellOf(p + 1).
// Positions are taken to a cell's edge where only rounding keeps them off it, so that a view on
// the cells' edges covers each cell whole, as the whole frame does.
constexpr double kOnEdge = 1e-9;

double Snapped(double position)
{
    const double edge = std::round(position);
    return std::abs(position - edge) < kOnEdge ? edge : position;
}

template <class CellOf>
void CoverAxis(int pixels, int cells, CellOf cellOf, std::vector<int>& first, std::vector<int>& count,
               std::vector<std::size_t>& offset, std::vector<double>& weights)
{
    for (int p = 0; p < pixels; ++p) {
        const double start = std::clamp(Snapped(cellOf(p)), 0.0, static_cast<double>(cells));
        const double end = std::clamp(Snapped(cellOf(p + 1)), 0.0, static_cast<double>(cells));
        const int low = std::min(cells - 1, static_cast<int>(std::floor(start)));
        const int high = std::max(low + 1, std::min(cells, static_cast<int>(std::ceil(end))));
        first.push_back(low);
        count.push_back(high - low);
        offset.push_back(weights.size());
        double total = 0;
        for (int c = low; c < high; ++c) {
            const double share = std::max(0.0, std::min(end, c + 1.0) - std::max(start, static_cast<double>(c)));
            weights.push_back(share);
            total += share;
        }
        for (std::size_t i = offset.back(); i < weights.size(); ++i)
            weights[i] = total > 0 ? weights[i] / total : 1.0 / (high - low);
    }
}

} // namespace

double HeightAt(const ElevationGrid& heights, double x, double y)
{
    const Between column = BetweenCentres(x, kGridWidth);
    const Between row = BetweenCentres(y, kGridHeight);
    const auto top = heights.Row(row.first);
    const auto bottom = heights.Row(row.second);
    const auto a = static_cast<std::size_t>(column.first);
    const auto b = static_cast<std::size_t>(column.second);
    const double upper = top[a] + (top[b] - top[a]) * column.t;
    const double lower = bottom[a] + (bottom[b] - bottom[a]) * column.t;
    return upper + (lower - upper) * row.t;
}

ScaledHeights::ScaledHeights(const GridCells& grid, int scale)
    : ScaledHeights(grid, FrameView::AtScale(scale))
{
}

ScaledHeights::ScaledHeights(const GridCells& grid, const FrameView& view)
    : m_grid(grid)
    , m_view(view)
    , m_scale(view.WholeScale())
{
    const double gridScale = grid.scale;
    if (m_scale != 0 && m_scale == grid.scale) {
        m_mode = Mode::kCopy;
    } else if (m_scale != 0 && m_scale < grid.scale) {
        m_mode = Mode::kWholeAverage;
        for (int x = 0; x < Width(); ++x)
            m_firstColumn.push_back(static_cast<int>(std::int64_t { x } * m_grid.scale / m_scale));
    } else if (view.PixelsPerCellX() > gridScale * (1 + kOnEdge) || view.PixelsPerCellY() > gridScale * (1 + kOnEdge)) {
        m_mode = Mode::kSpline;
        for (int x = 0; x < Width(); ++x)
            m_columnTaps.push_back(SplineTaps(view.CellX(x + 0.5) * gridScale));
    } else {
        m_mode = Mode::kAverage;
        CoverAxis(
            Width(), m_grid.Width(), [&](int p) { return view.CellX(p) * gridScale; }, m_columns.first, m_columns.count,
            m_columns.offset, m_columns.weights);
        CoverAxis(
            Height(), m_grid.Height(), [&](int p) { return view.CellY(p) * gridScale; }, m_rows.first, m_rows.count,
            m_rows.offset, m_rows.weights);
    }
}

void ScaledHeights::Row(int y, std::span<double> heights) const
{
    switch (m_mode) {
    case Mode::kCopy: {
        const auto row = m_grid.Row(y);
        std::ranges::copy(row, heights.begin());
        return;
    }
    case Mode::kWholeAverage: WholeAverageRow(y, heights); return;
    case Mode::kAverage: AverageRow(y, heights); return;
    case Mode::kSpline: SplineRow(y, heights); return;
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
void ScaledHeights::WholeAverageRow(int y, std::span<double> heights) const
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
        for (int column = m_firstColumn[static_cast<std::size_t>(x)]; column < m_grid.Width(); ++column) {
            const std::int64_t weight = Overlap(x, column);
            if (weight == 0)
                break;
            sum += weight * columnSums[static_cast<std::size_t>(column)];
        }
        heights[static_cast<std::size_t>(x)] = static_cast<double>(sum) / area;
    }
}

void ScaledHeights::AverageRow(int y, std::span<double> heights) const
{
    const auto at = static_cast<std::size_t>(y);
    const int low = m_rows.first[at];
    std::vector<double> columnSums(static_cast<std::size_t>(m_grid.Width()), 0.0);
    for (int i = 0; i < m_rows.count[at]; ++i) {
        const double weight = m_rows.weights[m_rows.offset[at] + static_cast<std::size_t>(i)];
        const auto cells = m_grid.Row(low + i);
        for (std::size_t c = 0; c < cells.size(); ++c)
            columnSums[c] += weight * cells[c];
    }
    for (std::size_t x = 0; x < heights.size() && x < m_columns.first.size(); ++x) {
        double sum = 0;
        const auto first = static_cast<std::size_t>(m_columns.first[x]);
        for (std::size_t i = 0; i < static_cast<std::size_t>(m_columns.count[x]); ++i)
            sum += m_columns.weights[m_columns.offset[x] + i] * columnSums[first + i];
        heights[x] = sum;
    }
}

// Separable: the four rows around the pixel row's centre are weighed into one row of the grid's
// width, then each pixel weighs the four columns around its centre.
void ScaledHeights::SplineRow(int y, std::span<double> heights) const
{
    const Taps rows = SplineTaps(m_view.CellY(y + 0.5) * m_grid.scale);
    const int gridWidth = m_grid.Width();
    std::vector<double> weighed(static_cast<std::size_t>(gridWidth), 0.0);
    for (int i = 0; i < 4; ++i) {
        const auto cells = m_grid.Row(std::clamp(rows.first + i, 0, m_grid.Height() - 1));
        const double weight = rows.weights[static_cast<std::size_t>(i)];
        for (std::size_t c = 0; c < cells.size(); ++c)
            weighed[c] += weight * cells[c];
    }
    for (std::size_t x = 0; x < m_columnTaps.size() && x < heights.size(); ++x) {
        const Taps& taps = m_columnTaps[x];
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += taps.weights[static_cast<std::size_t>(i)]
                * weighed[static_cast<std::size_t>(std::clamp(taps.first + i, 0, gridWidth - 1))];
        heights[x] = sum;
    }
}

} // namespace orvane
