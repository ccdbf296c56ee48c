#include "image/bitmap.h"
#include "core/error.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::BytesOf;

TEST(Bitmap, StartsWhiteWithFourthByteZero)
{
    const Bitmap image(3, 2, PixelFormat::k32Bit);
    for (int y = 0; y < 2; ++y)
        for (const std::uint32_t pixel : image.Row32(y))
            EXPECT_EQ((std::array<std::uint8_t, 4> { 255, 255, 255, 0 }), BytesOf(pixel));
}

TEST(Bitmap, RowsOutsideTheImageRaiseTheScanlineError)
{
    Bitmap image(4, 3, PixelFormat::k32Bit);
    Bitmap mask(4, 3, PixelFormat::k8Bit);
    const Bitmap empty;
    for (const int y : { -1, 3, 1000 }) {
        SCOPED_TRACE(y);
        try {
            (void)image.Row32(y);
            FAIL() << "no error";
        } catch (const Error& error) {
            EXPECT_STREQ("スキャンラインのインデックスが範囲を超えました", error.what());
        }
        EXPECT_THROW((void)mask.Row8(y), Error);
    }
    EXPECT_THROW((void)empty.Row8(0), Error);
    EXPECT_NO_THROW((void)mask.Row8(2));
}

TEST(Bitmap, RowsAreCountedFromTheTopAndPixelsAreBlueGreenRed)
{
    Bitmap image(5, 4, PixelFormat::k32Bit);
    image.SetPixel(2, 0, 0x1E140A); // red 10, green 20, blue 30
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.Row32(0).data());
    EXPECT_EQ(30, bytes[8]);
    EXPECT_EQ(20, bytes[9]);
    EXPECT_EQ(10, bytes[10]);
    EXPECT_EQ(0, bytes[11]);
    EXPECT_EQ(0x00FFFFFFu, image.Row32(3)[2]);
}

TEST(Bitmap, FillAndSinglePixelWritesLeaveTheFourthByteZeroAndClip)
{
    Bitmap image(4, 4, PixelFormat::k32Bit);
    image.Row32(1)[1] = 0xFF000000;
    image.FillRect(-5, 1, 2, 99, 0x332211);
    EXPECT_EQ(PixelFromRgb(0x332211), image.Row32(1)[1]);
    EXPECT_EQ(0x00112233u, image.Row32(3)[0]);
    EXPECT_EQ(0x00FFFFFFu, image.Row32(0)[0]);
    EXPECT_EQ(0x00FFFFFFu, image.Row32(1)[2]);

    const Bitmap before = image.Clone();
    for (const auto& [x, y] : { std::pair { -1, 0 }, { 4, 0 }, { 0, -1 }, { 0, 4 } })
        image.SetPixel(x, y, 0x0000FF);
    for (int y = 0; y < 4; ++y)
        EXPECT_TRUE(std::ranges::equal(before.Row32(y), image.Row32(y)));
}

} // namespace
} // namespace orvane
