#include "core/error.h"
#include "map_fixture.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::LandEntry;
using test::MapPassTest;
using test::SeaEntry;

TEST_F(MapPassTest, GradientSeaTakesOneEntryPer32MetresOfDepth)
{
    struct Case {
        std::int16_t height;
        std::uint32_t pixel;
    };
    constexpr Case kCases[] = {
        { 3776, SeaEntry(1) }, { 0, SeaEntry(1) },       { -1, SeaEntry(0) }, { -31, SeaEntry(0) },
        { -32, SeaEntry(1) },  { -8191, SeaEntry(255) }, { -8192, 0 },        { -32768, 0 },
    };
    for (std::size_t i = 0; i < std::size(kCases); ++i)
        m_map->MapData.Set(static_cast<int>(i), 7, kCases[i].height);
    m_map->DrawSea(MapSettings {});
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].height);
        EXPECT_EQ(kCases[i].pixel, Pixel(static_cast<int>(i), 7));
    }
    EXPECT_EQ(SeaEntry(1), Pixel(959, 969));
}

TEST_F(MapPassTest, SingleColourSeaFillsEveryPixelWithFourthByteZero)
{
    m_map->MapData.Set(1, 1, -9000);
    m_map->DrawSea(MapSettings { .seaSingleColour = true, .seaColour = 0x102030 });
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 1, 1 }, { 959, 969 } })
        EXPECT_EQ(PixelFromRgb(0x102030), Pixel(x, y));
}

TEST_F(MapPassTest, SeaPassWithNoPaletteRaisesAndWritesNothing)
{
    m_map->SeaPalettes = PaletteList();
    try {
        m_map->DrawSea(MapSettings {});
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ("リストのインデックスが範囲を超えています (-1)", error.what());
    }
    EXPECT_EQ(0x00FFFFFFu, Pixel(0, 0));
    // Single-colour sea needs no palette.
    EXPECT_NO_THROW(m_map->DrawSea(MapSettings { .seaSingleColour = true }));
}

} // namespace
} // namespace orvane
