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
TEST(ScaledHeights, AveragesInterpolatesOrCopiesByTheGridsScale)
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
        { "coarser, the edge cell holds", 2, 4, 0, 0, 1.0 },
        // Centre of pixel (1, 1) at cell position (0.75, 0.75): a quarter of the way from (0, 0).
        { "coarser, between centres", 2, 4, 1, 1, 1 + 0.25 * (2 - 1) + 0.25 * (4 - 1) },
        // Centre of pixel (3, 0) at (1.75, 0.25): row 0 holds, a quarter of the way from cell 1 to 2.
        { "coarser, along the top", 2, 4, 3, 0, 2 + 0.25 * (3 - 2) },
        // Centre of pixel (1, 1) at (1, 1): halfway between the centres of cells 0 and 1 each way.
        { "coarser by 1.5", 2, 3, 1, 1, (1 + 2 + 4 + 5) / 4.0 },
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
        { 3, 2, (1 * 7 + 2 * 7 + 2 * 7 + 4 * 7) / 9.0 }, { 2, 1, 7.0 }, { 1, 4, 7.0 }, { 2, 2, 7.0 }
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.gridScale << " at " << c.scale);
        std::vector<std::int16_t> cells(GridFileSizeAtScale(c.gridScale) / 2, 7);
        const ScaledHeights heights({ cells, c.gridScale }, c.scale);
        EXPECT_DOUBLE_EQ(c.expected, HeightOf(heights, heights.Width() - 1, heights.Height() - 1));
    }
}

// From the 960 x 970 grid the maps at print size keep the heights they always had, to the bit.
TEST(ScaledHeights, TheMapGridGivesHeightAtsValues)
{
    ElevationGrid grid;
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x)
            grid.Set(x, y, static_cast<std::int16_t>((x * 7919 + y * 104729) % 4001 - 2000));
    for (int scale = 1; scale <= kMaxGridScale; ++scale) {
        SCOPED_TRACE(scale);
        const ScaledHeights heights(CellsOf(grid), scale);
        std::vector<double> row(static_cast<std::size_t>(heights.Width()));
        for (const int y : { 0, 1, 5 * scale + 3, heights.Height() / 2, heights.Height() - 1 }) {
            heights.Row(y, row);
            for (int x = 0; x < heights.Width(); x += 37)
                ASSERT_EQ(HeightAt(grid, (x + 0.5) / scale, (y + 0.5) / scale), row[static_cast<std::size_t>(x)])
                    << x << ", " << y;
        }
    }
}

} // namespace
} // namespace orvane
