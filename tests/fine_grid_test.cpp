#include "grid/fine_grid.h"

#include "grid/grid_file.h"
#include "map/orvane_map.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orvane {
namespace {

// A grid of `scale` cells a map cell, all 0 but for those set.
std::vector<std::int16_t> ZeroCells(int scale) { return std::vector<std::int16_t>(GridFileSizeAtScale(scale) / 2, 0); }

void SetCell(std::vector<std::int16_t>& cells, int scale, int x, int y, std::int16_t metres)
{
    cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(kGridWidth * scale) + static_cast<std::size_t>(x)] =
        metres;
}

TEST(GridScaleOfSize, OnlyTheSizesOfWholeGridsTellAScale)
{
    struct Case {
        std::uintmax_t bytes;
        int scale;
    };
    constexpr Case kCases[] = {
        { 1'862'400, 1 },   { 7'449'600, 2 }, { 16'761'600, 3 }, { 119'193'600, 8 },
        { 0, 0 },           { 1'862'399, 0 }, { 1'862'401, 0 },  { 3'724'800, 0 }, // two grids' worth
        { 150'854'400, 0 },                                                        // K = 9
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.scale, GridScaleOfSize(c.bytes));
    }
}

// Whole numbers halfway go away from zero; everything else to the nearest metre.
TEST(AverageToMap, RoundsEachBlocksMeanToTheNearestMetre)
{
    struct Case {
        std::int16_t cells[4]; // (0, 0), (1, 0), (0, 1), (1, 1) of the block
        std::int16_t mean;
    };
    constexpr Case kCases[] = {
        { { 1, 2, 3, 4 }, 3 },
        { { -1, -2, -3, -4 }, -3 },
        { { 1, 2, 2, 2 }, 2 },
        { { -1, -1, -1, -2 }, -1 },
        { { 0, 0, 0, 1 }, 0 },
        { { 0, 0, 0, -2 }, -1 },
        { { 32767, 32767, 32767, 32766 }, 32767 },
        { { -32768, -32768, -32768, -32767 }, -32768 },
    };
    std::vector<std::int16_t> cells = ZeroCells(2);
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i)
        for (int j = 0; j < 4; ++j)
            SetCell(cells, 2, 2 * i + j % 2, 2 * (i % 5) + j / 2 + 10, kCases[i].cells[j]);
    ElevationGrid map;
    AverageToMap({ cells, 2 }, map);
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kCases[i].mean, map.At(i, i % 5 + 5));
    }
    EXPECT_EQ(0, map.At(0, 0));
}

TEST(AverageToMap, AveragesEveryCellOfTheBlock)
{
    std::vector<std::int16_t> cells = ZeroCells(3);
    // Block (959, 969), the last: 1 to 9 sum to 45, a mean of 5.
    for (int j = 0; j < 9; ++j)
        SetCell(cells, 3, 959 * 3 + j % 3, 969 * 3 + j / 3, static_cast<std::int16_t>(j + 1));
    ElevationGrid map;
    AverageToMap({ cells, 3 }, map);
    EXPECT_EQ(5, map.At(959, 969));
    EXPECT_EQ(0, map.At(958, 969));
}

// A map whose grid is named: its size tells the scale, and any other is refused.
class LoadGridFileTest : public ::testing::Test {
protected:
    GridLoad Load(std::span<const std::uint8_t> bytes)
    {
        test::WriteBytes(m_dir.File("named.dat"), bytes);
        return m_map->LoadGridFile(m_dir.File("named.dat"));
    }

    test::TempDir m_dir;
    RecordingReporter m_reporter;
    std::unique_ptr<OrvaneMap> m_map = std::make_unique<OrvaneMap>(m_reporter);
};

TEST_F(LoadGridFileTest, RefusesEverySizeButAGrids)
{
    const std::string sizes = "1862400, 7449600, 16761600, 29798400, 46560000, 67046400, 91257600, 119193600";
    for (const std::size_t bytes :
         { std::size_t { 0 }, std::size_t { 1000 }, kGridFileSize - 2, kGridFileSize + 2, 2 * kGridFileSize }) {
        SCOPED_TRACE(bytes);
        m_reporter.messages.clear();
        EXPECT_EQ(GridLoad::kUnreadable, Load(std::vector<std::uint8_t>(bytes, 0x01)));
        ASSERT_EQ(1u, m_reporter.messages.size());
        EXPECT_EQ("ファイル " + m_dir.File("named.dat") + " は " + std::to_string(bytes)
                      + " バイトで、格子ではありません。960K × 970K (K = 1～8) の格子は " + sizes + " バイトです。",
                  m_reporter.messages[0]);
        EXPECT_EQ(0, m_map->MapData.At(0, 0));
        EXPECT_TRUE(m_map->FineData.IsEmpty());
    }
}

TEST_F(LoadGridFileTest, TheMapGridIsReadAsItIs)
{
    std::vector<std::int16_t> cells = ZeroCells(1);
    SetCell(cells, 1, 959, 969, -1234);
    SetCell(cells, 1, 3, 0, 3776);
    EXPECT_EQ(GridLoad::kLoaded, Load(EncodeGridFile(cells)));
    EXPECT_TRUE(m_reporter.messages.empty());
    EXPECT_TRUE(m_map->FineData.IsEmpty());
    EXPECT_EQ(-1234, m_map->MapData.At(959, 969));
    EXPECT_EQ(3776, m_map->MapData.At(3, 0));
}

TEST_F(LoadGridFileTest, AFinerGridIsKeptAndAveragedIntoTheMap)
{
    std::vector<std::int16_t> cells = ZeroCells(2);
    SetCell(cells, 2, 1918, 1938, 1);
    SetCell(cells, 2, 1919, 1938, 2);
    SetCell(cells, 2, 1918, 1939, 3);
    SetCell(cells, 2, 1919, 1939, 4);
    SetCell(cells, 2, 0, 1, -7);
    EXPECT_EQ(GridLoad::kLoaded, Load(EncodeGridFile(cells)));
    EXPECT_TRUE(m_reporter.messages.empty());
    ASSERT_EQ(2, m_map->FineData.Scale());
    EXPECT_EQ(3, m_map->MapData.At(959, 969));
    EXPECT_EQ(-2, m_map->MapData.At(0, 0)); // -1.75
    EXPECT_EQ(-7, m_map->FineData.Cells().Row(1)[0]);
    EXPECT_EQ(4, m_map->FineData.Cells().Row(1939)[1919]);

    // Loading another grid forgets the finer one.
    EXPECT_EQ(GridLoad::kLoaded, Load(EncodeGridFile(ZeroCells(1))));
    EXPECT_TRUE(m_map->FineData.IsEmpty());
    EXPECT_EQ(0, m_map->MapData.At(959, 969));
}

} // namespace
} // namespace orvane
