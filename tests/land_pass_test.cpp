#include "core/error.h"
#include "map_fixture.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::LandEntry;
using test::MapPassTest;
using test::SeaEntry;

TEST_F(MapPassTest, GradientLandTakesOneEntryPer16MetresWhereverTheGridIsAtOrAboveSeaLevel)
{
    struct Case {
        std::int16_t height;
        std::uint8_t mask;
        std::uint32_t pixel;
    };
    constexpr Case kCases[] = {
        { 0, kMaskSea, LandEntry(0) },
        { 15, kMaskSea, LandEntry(0) },
        { 16, kMaskJapan, LandEntry(1) },
        { 4095, kMaskJapan, LandEntry(255) },
        // Past the last entry every height keeps the last one.
        { 4096, kMaskJapan, LandEntry(255) },
        { 32767, kMaskForeign, LandEntry(255) },
        { -1, kMaskJapan, SeaEntry(0) },
    };
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        m_map->MapData.Set(static_cast<int>(i), 100, kCases[i].height);
        SetMask(static_cast<int>(i), 100, kCases[i].mask);
    }
    const MapSettings settings { .landSingleColour = false };
    m_map->DrawSea(settings);
    m_map->DrawLand(settings);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].height);
        EXPECT_EQ(kCases[i].pixel, Pixel(static_cast<int>(i), 100));
    }
    // An all-zero grid is land entry 0 everywhere.
    EXPECT_EQ(LandEntry(0), Pixel(959, 969));
    EXPECT_TRUE(m_reporter.messages.empty());
}

TEST_F(MapPassTest, SingleColourLandFollowsTheMaskAndIgnoresHeights)
{
    struct Case {
        std::int16_t height;
        std::uint8_t mask;
        std::uint32_t pixel;
    };
    constexpr Case kCases[] = {
        { -500, kMaskJapan, PixelFromRgb(0x606060, 255) },
        { 3000, kMaskForeign, PixelFromRgb(0x00C0FF, 255) },
        { 200, kMaskSea, SeaEntry(1) },
        { 0, 7, SeaEntry(1) },
        { -64, 65, SeaEntry(2) },
    };
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        m_map->MapData.Set(static_cast<int>(i), 3, kCases[i].height);
        SetMask(static_cast<int>(i), 3, kCases[i].mask);
    }
    m_map->DrawSea(MapSettings {});
    m_map->DrawLand(MapSettings { .foreignColour = 0x00C0FF });
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kCases[i].pixel, Pixel(static_cast<int>(i), 3));
    }
}

TEST_F(MapPassTest, GradientPassesTakeEveryPossibleHeight)
{
    // All 65536 values, one per cell, from the top-left corner on.
    for (int v = -32768; v <= 32767; ++v) {
        const int cell = v + 32768;
        m_map->MapData.Set(cell % kGridWidth, cell / kGridWidth, static_cast<std::int16_t>(v));
    }
    const MapSettings gradient { .landSingleColour = false };
    m_map->DrawSea(gradient);
    m_map->DrawLand(gradient);
    for (int v = -32768; v <= 32767; ++v) {
        const int cell = v + 32768;
        const std::uint32_t expected = v >= 0 ? LandEntry(std::min(v / 16, 255)) : (-v < 8192 ? SeaEntry(-v / 32) : 0u);
        ASSERT_EQ(expected, Pixel(cell % kGridWidth, cell / kGridWidth)) << v;
    }
}

TEST_F(MapPassTest, LandPassReportsItsErrorsAndReturns)
{
    m_map->DrawSea(MapSettings {});
    m_map->LandPalettes = PaletteList();
    EXPECT_NO_THROW(m_map->DrawLand(MapSettings { .landSingleColour = false }));
    // A mask that failed to load has no rows: the error comes at row 0, before any pixel.
    m_map->JapanBitmap = Bitmap();
    EXPECT_NO_THROW(m_map->DrawLand(MapSettings {}));
    // A mask with only some rows paints those, then stops.
    m_map->JapanBitmap = Bitmap(960, 10, PixelFormat::k8Bit);
    m_map->JapanBitmap.Row8(9)[0] = kMaskJapan;
    m_map->JapanBitmap.Row8(0)[0] = kMaskForeign;
    m_map->DrawLand(MapSettings {});
    EXPECT_EQ(PixelFromRgb(clSilver, 255), Pixel(0, 0));
    EXPECT_EQ(PixelFromRgb(0x606060, 255), Pixel(0, 9));
    EXPECT_EQ(SeaEntry(1), Pixel(0, 10));
    EXPECT_EQ((std::vector<std::string> { "リストのインデックスが範囲を超えています (-1)",
                                          "スキャンラインのインデックスが範囲を超えました",
                                          "スキャンラインのインデックスが範囲を超えました" }),
              m_reporter.messages);
}

} // namespace
} // namespace orvane
