// The heights of the map drawn at K pixels a map cell (grid/map_geometry.h), from a grid of K'
// cells a map cell (grid/fine_grid.h): pixel (x, y) covers grid cells x K'/K..(x + 1) K'/K by
// y K'/K..(y + 1) K'/K.
// - K' > K: the area average of the cells the pixel covers, each weighted by the share of it
//   inside the pixel, so a pixel never misses a peak a coarser sampling would step over;
// - K' = K: the cells themselves;
// - K' < K: interpolated between the four nearest cell centres (the centre of cell (x, y) is
//   (x + 0.5, y + 0.5)); past the outer centres the edge cells hold.
#pragma once

#include "grid/fine_grid.h"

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
    ScaledHeights(const GridCells& grid, int scale);

    [[nodiscard]] int Width() const { return kGridWidth * m_scale; }
    [[nodiscard]] int Height() const { return kGridHeight * m_scale; }
    // The heights of pixel row `y`, one a pixel: Width() of them.
    void Row(int y, std::span<double> heights) const;

    // Where a pixel falls on the grid along one axis: for averaging, the cells it overlaps from
    // `first` on; for interpolation, the two cells around it and the share of the second.
    struct Span {
        int first { 0 };
        int second { 0 };
        double t { 0.0 };
    };

private:
    void AverageRow(int y, std::span<double> heights) const;
    void InterpolateRow(int y, std::span<double> heights) const;
    // The share of grid cell `cell` inside pixel `pixel`, in units of 1/K of a cell: K' in all.
    [[nodiscard]] std::int64_t Overlap(int pixel, int cell) const;

    GridCells m_grid;
    int m_scale;
    std::vector<Span> m_columns;
};

} // namespace orvane
