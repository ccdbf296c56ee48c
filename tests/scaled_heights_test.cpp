#include "grid/scaled_heights.h"

#include "map/scaled_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

// A grid of `scale` cells a map cell holding 1, 2, 3, 4, ... row by row in its north-west corner
// (`corner` x `corner` cells), 0 elsewhere.
std::vector<std::int16_t> CornerCells(int scale, int corner)
{
    std::vector<std::int16_t> cells(GridFileSizeAtScale(scale) / 2, 0);
    for (int y = 0; y < corner; ++y)
        for (int x = 0; x < corner; ++x)
            cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(kGridWidth * scale)
                  + static_cast<std::size_t>(x)] = static_cast<std::int16_t>(y * corner + x + 1);
    return cells;
}

double HeightOf(const ScaledHeights& heights, int x, int y)
{
    std::vector<double> row(static_cast<std::size_t>(heights.Width()));
    heights.Row(y, row);
    return row[static_cast<std::size_t>(x)];
}

// The corner grids, worked by hand. With 3 cells a map cell drawn at 2 pixels, a pixel spans 1.5
// cells: pixel (0, 0) takes cell (0, 0) whole, half of (1, 0) and (0, 1), a quarter of (1, 1).
// From a coarser grid the B-spline weighs the rows and columns at a cell's centre 1, 4, 1 (over
// 6); pixel 3 i + 1 at 3 pixels a cell is the centre of cell i.
TEST(ScaledHeights, AveragesSplinesOrCopiesByTheGridsScale)
{
    struct Case {
        const char* name;
        int gridScale, scale, x, y;
        double expected;
    };
    // Corner 3 x 3: 1 2 3 / 4 5 6 / 7 8 9.
    constexpr Case kCases[] = {
        { "finer, whole blocks", 2, 1, 0, 0, (1 + 2 + 4 + 5) / 4.0 },
        { "finer, whole blocks at the edge", 2, 1, 1, 0, (3 + 0 + 6 + 0) / 4.0 },
        { "finer by 8", 8, 1, 0, 0, 45.0 / 64 },
        { "finer by 1.5, first pixel", 3, 2, 0, 0, (4 * 1 + 2 * 2 + 2 * 4 + 1 * 5) / 9.0 },
        { "finer by 1.5, second pixel", 3, 2, 1, 1, (1 * 5 + 2 * 6 + 2 * 8 + 4 * 9) / 9.0 },
        { "finer by 1.5, across", 3, 2, 1, 0, (2 * 1 * 2 + 2 * 2 * 3 + 1 * 1 * 5 + 1 * 2 * 6) / 9.0 },
        { "equal", 2, 2, 1, 2, 8.0 },
        { "equal at 3", 3, 3, 2, 1, 6.0 },
        // Cell (1, 1) amid 1 2 3 / 4 5 6 / 7 8 9: the spline keeps a plane.
        { "coarser, at the centre of a cell", 1, 3, 4, 4, 5.0 },
        // Cell (2, 2): 5 6 0 / 8 9 0 / 0 0 0 around it, weighed 1 4 1 by 1 4 1.
        { "coarser, at the corner's peak", 1, 3, 7, 7, (5 + 4 * 6 + 4 * 8 + 16 * 9) / 36.0 },
        // Cell (0, 0) repeats past the edge: 1 1 2 / 1 1 2 / 4 4 5.
        { "coarser, at the edge", 1, 3, 1, 1, (1 + 4 + 2 + 4 * (1 + 4 + 2) + 4 + 16 + 5) / 36.0 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int16_t> cells = CornerCells(c.gridScale, 3);
        const ScaledHeights heights({ cells, c.gridScale }, c.scale);
        ASSERT_EQ(kGridWidth * c.scale, heights.Width());
        EXPECT_DOUBLE_EQ(c.expected, HeightOf(heights, c.x, c.y));
    }
}

// The far corner: an average never reads past the grid, and interpolation holds the edge cell.
TEST(ScaledHeights, TheLastPixelCoversTheLastCells)
{
    struct Case {
        int gridScale, scale;
        double expected;
    };
    constexpr Case kCases[] = {
        { 3, 2, (1 * 7 + 2 * 7 + 2 * 7 + 4 * 7) / 9.0 }, { 2, 1, 7.0 }, { 1, 4, 7.0 }, { 2, 2, 7.0 }, { 1, 7, 7.0 }
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.gridScale << " at " << c.scale);
        std::vector<std::int16_t> cells(GridFileSizeAtScale(c.gridScale) / 2, 7);
        const ScaledHeights heights({ cells, c.gridScale }, c.scale);
        EXPECT_DOUBLE_EQ(c.expected, HeightOf(heights, heights.Width() - 1, heights.Height() - 1));
    }
}

// The B-spline reproduces a plane exactly wherever its four taps lie inside the grid, at any
// scale and in any view: heights rising 10 m a cell eastward and 3 m a cell southward.
TEST(ScaledHeights, FromACoarserGridAPlaneStaysAPlane)
{
    ElevationGrid plane;
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x)
            plane.Set(x, y, static_cast<std::int16_t>(10 * x + 3 * y - 5000));
    const FrameView views[] = { FrameView::AtScale(3), FrameView::AtScale(8),
                                FrameView { 100.25, 200.5, 140.25, 230.5, 997, 1311 },
                                FrameView::WholeFrame(2400, 2425) };
    for (const FrameView& view : views) {
        SCOPED_TRACE(testing::Message() << view.width << " x " << view.height << " of " << view.left << ", "
                                        << view.top);
        const ScaledHeights heights(CellsOf(plane), view);
        std::vector<double> row(static_cast<std::size_t>(heights.Width()));
        for (const int y : { 7, heights.Height() / 3, heights.Height() - 9 }) {
            heights.Row(y, row);
            const double cellY = view.CellY(y + 0.5);
            for (int x = 5; x < heights.Width() - 5; x += 13) {
                const double cellX = view.CellX(x + 0.5);
                if (cellX < 2 || cellX > kGridWidth - 2 || cellY < 2 || cellY > kGridHeight - 2)
                    continue;
                ASSERT_NEAR(10 * (cellX - 0.5) + 3 * (cellY - 0.5) - 5000, row[static_cast<std::size_t>(x)], 1e-6)
                    << x << ", " << y;
            }
        }
    }
}

// A view's pixels as large as a cell or larger average the cells they cover, fractions of cells
// by their shares: a view whose pixel spans 2.5 cells of a grid of 1 cell a map cell.
TEST(ScaledHeights, AViewOfLargePixelsAveragesTheCellsItCovers)
{
    ElevationGrid grid;
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x)
            grid.Set(x, y, static_cast<std::int16_t>(x % 7 * 100 + y % 5));
    const FrameView view { 10, 20, 60, 45, 20, 10 };
    const ScaledHeights heights(CellsOf(grid), view);
    std::vector<double> row(20);
    heights.Row(1, row);
    // Pixel (1, 1) covers cells 12.5..15 by 22.5..25.
    double sum = 0;
    for (int y = 22; y < 25; ++y)
        for (int x = 12; x < 15; ++x)
            sum += (x == 12 ? 0.5 : 1.0) * (y == 22 ? 0.5 : 1.0) * grid.At(x, y);
    EXPECT_NEAR(sum / 6.25, row[1], 1e-9);
}

} // namespace
} // namespace orvane
