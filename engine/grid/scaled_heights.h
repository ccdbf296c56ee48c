// The heights of a view of the map (grid/frame_view.h) from a grid of K' cells a map cell
// (grid/fine_grid.h): pixel (x, y) covers a span of the grid's cells each way.
// - pixels as large as a grid cell or larger: the area average of the cells the pixel covers,
//   each weighted by the share of it inside the pixel, so a pixel never misses a peak a coarser
//   sampling would step over (on the whole frame at K pixels a cell, K <= K', in whole numbers,
//   so that the sum is exact; at K = K' the cells themselves);
// - pixels smaller than a grid cell: a cubic B-spline of the 4 x 4 nearest cell centres (the
//   centre of cell (x, y) is (x + 0.5, y + 0.5)), as gdalwarp -r cubicspline resamples, whose
//   slopes run on smoothly from cell to cell, so that shading shows no facets; past the outer
//   centres the edge cells repeat.
#pragma once

#include "grid/fine_grid.h"
#include "grid/frame_view.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// The height at a fractional cell position of the 960 × 970 grid, interpolated between the four
// nearest cell centres (the centre of cell (x, y) is (x + 0.5, y + 0.5)); past the outer centres
// the edge cells hold.
[[nodiscard]] double HeightAt(const ElevationGrid& heights, double x, double y);

class ScaledHeights {
public:
    // `grid` must outlive this.
    ScaledHeights(const GridCells& grid, const FrameView& view);
    // The whole frame at `scale` pixels a cell.
    ScaledHeights(const GridCells& grid, int scale);

    [[nodiscard]] int Width() const { return m_view.width; }
    [[nodiscard]] int Height() const { return m_view.height; }
    [[nodiscard]] const FrameView& View() const { return m_view; }
    [[nodiscard]] const GridCells& Grid() const { return m_grid; }
    // The heights of pixel row `y`, one a pixel: Width() of them.
    void Row(int y, std::span<double> heights) const;

    // Where a pixel falls on the grid along one axis: the cells it takes from `first` on, each
    // with its weight.
    struct Taps {
        int first { 0 };
        std::array<double, 4> weights {};
    };

private:
    enum class Mode : std::uint8_t { kCopy, kWholeAverage, kAverage, kSpline };

    // The cells each pixel of one axis covers and the share of each, for kAverage: pixel i takes
    // cells first[i] .. first[i] + count[i] - 1 with weights from offset[i] on, adding up to 1.
    struct Coverage {
        std::vector<int> first, count;
        std::vector<std::size_t> offset;
        std::vector<double> weights;
    };

    void WholeAverageRow(int y, std::span<double> heights) const;
    void AverageRow(int y, std::span<double> heights) const;
    void SplineRow(int y, std::span<double> heights) const;
    // The share of grid cell `cell` inside pixel `pixel`, in units of 1/K of a cell: K' in all.
    [[nodiscard]] std::int64_t Overlap(int pixel, int cell) const;

    GridCells m_grid;
    FrameView m_view;
    Mode m_mode { Mode::kCopy };
    int m_scale { 0 }; // K, for the whole frame at a whole number of pixels a cell
    std::vector<int> m_firstColumn;
    std::vector<Taps> m_columnTaps;
    Coverage m_columns, m_rows;
};

} // namespace orvane
