#include "core/error.h"
#include "map/palette.h"
#include "map/resources.h"
#include "png/png_bitmap.h"
#include "png/png_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane {
namespace {

TEST(Resources, AreFoundWithoutRegardToCase)
{
    EXPECT_EQ(FindResource("Kenkyo").data(), FindResource("KENKYO").data());
    EXPECT_EQ(FindResource("japan1960").data(), FindResource("Japan1960").data());
    try {
        (void)FindResource("Nothing");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ("Nothing リソースが見つかりません", error.what());
    }
}

// The images decoded when the program was built are, pixel for pixel, what decoding the embedded
// PNG files gives, and LoadPngResource hands them out as such.
TEST(Resources, ImagesDecodedAtBuildTimeAreTheEmbeddedPngs)
{
    ASSERT_EQ(5u, kDecodedResourceCount);
    for (std::size_t i = 0; i < kDecodedResourceCount; ++i) {
        const DecodedResource& decoded = kDecodedResources[i];
        SCOPED_TRACE(decoded.name);
        const Bitmap png = BitmapOfPng(DecodePng(FindResource(decoded.name)));
        Bitmap loaded;
        ASSERT_TRUE(LoadPngResource(loaded, decoded.name));
        ASSERT_EQ(png.Width(), loaded.Width());
        ASSERT_EQ(png.Height(), loaded.Height());
        ASSERT_EQ(png.Format(), loaded.Format());
        for (int y = 0; y < png.Height(); ++y) {
            if (png.Format() == PixelFormat::k8Bit)
                ASSERT_TRUE(std::ranges::equal(png.Row8(y), loaded.Row8(y))) << "row " << y;
            else
                ASSERT_TRUE(std::ranges::equal(png.Row32(y), loaded.Row32(y))) << "row " << y;
        }
    }
    EXPECT_EQ(FindDecodedResource("JAPAN1960"), FindDecodedResource("Japan1960"));
    EXPECT_EQ(nullptr, FindDecodedResource("Kenkyo"));
}

} // namespace
} // namespace orvane
