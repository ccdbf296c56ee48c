// JapanMap.dat's codec: little-endian int16, row by row from the north-west cell.
#include "grid/grid_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace orvane {
namespace {

TEST(GridFile, EncodesEachHeightAsTwoLittleEndianBytes)
{
    struct Case {
        std::int16_t metres;
        std::uint8_t low, high;
    };
    constexpr Case kCases[] = {
        { 0, 0x00, 0x00 },    { 1, 0x01, 0x00 },      { -1, 0xFF, 0xFF },    { -1000, 0x18, 0xFC },
        { 3776, 0xC0, 0x0E }, { -32768, 0x00, 0x80 }, { 32767, 0xFF, 0x7F },
    };
    std::vector<std::int16_t> heights;
    for (const Case& c : kCases)
        heights.push_back(c.metres);
    const std::vector<std::uint8_t> bytes = EncodeGridFile(heights);
    ASSERT_EQ(2 * heights.size(), bytes.size());
    for (std::size_t i = 0; i < heights.size(); ++i) {
        SCOPED_TRACE(kCases[i].metres);
        EXPECT_EQ(kCases[i].low, bytes[2 * i]);
        EXPECT_EQ(kCases[i].high, bytes[2 * i + 1]);
    }
}

// A whole grid holding every int16 value (and then some) comes back cell for cell.
TEST(GridFile, DecodesWhatItEncodes)
{
    std::vector<std::int16_t> heights(kGridCells);
    for (std::size_t i = 0; i < kGridCells; ++i)
        heights[i] = static_cast<std::int16_t>(std::numeric_limits<std::int16_t>::min() + i % 65536);
    const std::vector<std::uint8_t> bytes = EncodeGridFile(heights);
    EXPECT_EQ(kGridFileSize, bytes.size());
    EXPECT_TRUE(DecodeGridFile(bytes) == heights);
}

// A short file ends at sea level, a lone last byte included; bytes past a grid are ignored; a
// decode overwrites every cell of what was there.
TEST(GridFile, ShortFilesEndAtSeaLevelAndLongOnesAreCut)
{
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t cellsRead;
    };
    const Case kCases[] = {
        { "empty", 0, 0 },
        { "one byte", 1, 0 },
        { "1001 bytes", 1001, 500 },
        { "one byte short", kGridFileSize - 1, kGridCells - 1 },
        { "exact", kGridFileSize, kGridCells },
        { "two bytes long", kGridFileSize + 2, kGridCells },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> cells(kGridCells, 99);
        DecodeGridFile(std::vector<std::uint8_t>(c.size, 0x11), std::span<std::int16_t, kGridCells>(cells));
        for (std::size_t i = 0; i < kGridCells; ++i)
            ASSERT_EQ(i < c.cellsRead ? 0x1111 : 0, cells[i]) << "cell " << i;
    }
}

} // namespace
} // namespace orvane
