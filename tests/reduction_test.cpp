/*
 * Puts five hand-worked 2 x 2 blocks side by side into one work-sized bitmap, halves it once with
 * ReduceHalf, and compares the resulting pixels. Each channel is averaged by itself and rounded to
 * the nearest value.
 */
#include "grid/map_geometry.h"
#include "map/passes/reduction.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ReduceHalf, AveragesEachTwoByTwoBlock)
{
    struct Case {
        std::uint32_t a, b, c, d, expected;
    };
    constexpr Case kCases[] = {
        { 0x00123456, 0x00123456, 0x00123456, 0x00123456, 0x00123456 },
        { 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF },
        { 0x00000000, 0x00000000, 0x00000000, 0x00FFFFFF, 0x00404040 }, // 63.75 rounds to 64
        { 0x00000000, 0x00000000, 0x00FFFFFF, 0x00FFFFFF, 0x00808080 }, // 127.5 rounds up
        { 0x000000FF, 0x0000FF00, 0x00FF0000, 0x00000000, 0x00404040 },
    };
    Bitmap work(kWorkWidth, kWorkHeight, PixelFormat::k32Bit);
    Bitmap base(kBaseWidth, kBaseHeight, PixelFormat::k32Bit);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        const int x = 2 * static_cast<int>(i);
        work.Row32(10)[static_cast<std::size_t>(x)] = c.a;
        // The block at columns 2i and 2i + 1 of rows 10 and 11 becomes pixel i of row 5. The set
        // fourth byte must not spill into the colours.
        work.Row32(10)[static_cast<std::size_t>(x + 1)] = c.b | 0xFF000000;
        work.Row32(11)[static_cast<std::size_t>(x)] = c.c;
        work.Row32(11)[static_cast<std::size_t>(x + 1)] = c.d;
    }
    ReduceHalf(work, base);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kCases[i].expected, base.Row32(5)[i] & 0xFFFFFF);
    }
    // The last pixel comes from a block never written to, so it keeps the bitmap's initial white.
    EXPECT_EQ(0x00FFFFFFu, base.Row32(484)[479] & 0xFFFFFF);
}

} // namespace
} // namespace orvane
