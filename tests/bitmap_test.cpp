#include "core/error.h"
#include "image/bitmap.h"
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

// Both sizes of storage: heap memory, and the whole pages that images of half a megabyte and more get.
constexpr std::pair<int, int> kSmallAndPaged[] = { { 5, 3 }, { 1001, 701 } };

TEST(Bitmap, NewImagesAreWhiteOrZeroAtEverySize)
{
    for (const auto& [width, height] : kSmallAndPaged) {
        SCOPED_TRACE(width);
        const Bitmap image(width, height, PixelFormat::k32Bit);
        const Bitmap mask(width, height, PixelFormat::k8Bit);
        for (const int y : { 0, height - 1 }) {
            EXPECT_TRUE(std::ranges::all_of(image.Row32(y), [](std::uint32_t p) { return p == 0x00FFFFFFu; }));
            EXPECT_TRUE(std::ranges::all_of(mask.Row8(y), [](std::uint8_t v) { return v == 0; }));
        }
    }
}

TEST(Bitmap, ImagesForOverwriteCompareAndCloneByTheirPixelsAlone)
{
    for (const auto& [width, height] : kSmallAndPaged) {
        for (const PixelFormat format : { PixelFormat::k32Bit, PixelFormat::k8Bit }) {
            SCOPED_TRACE(testing::Message() << width << (format == PixelFormat::k8Bit ? " 8-bit" : " 32-bit"));
            Bitmap image = Bitmap::ForOverwrite(width, height, format);
            ASSERT_EQ(width, image.Width());
            ASSERT_EQ(height, image.Height());
            ASSERT_EQ(format, image.Format());
            const Bitmap filled(width, height, format);
            for (int y = 0; y < height; ++y) {
                if (format == PixelFormat::k32Bit)
                    std::ranges::fill(image.Row32(y), 0x00FFFFFFu);
                else
                    std::ranges::fill(image.Row8(y), std::uint8_t { 0 });
            }
            // Equal to an image made filled: an 8-bit row's padding (width 5 and 1001) plays no part.
            EXPECT_TRUE(image == filled);
            const Bitmap copy = image.Clone();
            EXPECT_TRUE(copy == image);
            if (format == PixelFormat::k32Bit)
                image.Row32(height - 1).back() = 1;
            else
                image.Row8(height - 1).back() = 1;
            EXPECT_FALSE(copy == image);
        }
    }
}

TEST(Bitmap, ComparisonTellsSizeFormatAndEveryPixel)
{
    const Bitmap image(5, 3, PixelFormat::k32Bit);
    EXPECT_FALSE(image == Bitmap(5, 4, PixelFormat::k32Bit));
    EXPECT_FALSE(image == Bitmap(3, 5, PixelFormat::k32Bit));
    EXPECT_FALSE(Bitmap(4, 3, PixelFormat::k8Bit) == Bitmap(1, 3, PixelFormat::k32Bit));
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 4, 2 } }) {
        Bitmap changed = image.Clone();
        changed.SetPixel(x, y, 0x010203);
        EXPECT_FALSE(image == changed);
        EXPECT_EQ(0x00FFFFFFu, image.Row32(y)[static_cast<std::size_t>(x)]); // the clone is its own
    }
}

TEST(PageBlock, ZeroedBlocksAreZeroAndEmptyBlocksAreValid)
{
    for (const std::size_t bytes : { std::size_t { 0 }, std::size_t { 100 }, std::size_t { 3 } << 20 }) {
        SCOPED_TRACE(bytes);
        PageBlock block = PageBlock::Zeroed(bytes);
        ASSERT_EQ(bytes, block.Size());
        ASSERT_NE(nullptr, block.Data());
        const auto* data = static_cast<const std::uint8_t*>(block.Data());
        EXPECT_TRUE(std::all_of(data, data + bytes, [](std::uint8_t b) { return b == 0; }));
        PageBlock moved = std::move(block);
        EXPECT_EQ(bytes, moved.Size());
        EXPECT_EQ(0u, block.Size());
    }
}

} // namespace
} // namespace orvane
