/*
 * Runs the two passes that paint the map image and checks pixels of the result. DrawSea comes
 * first and fills the work bitmap; DrawLand then paints over the cells that count as land, so a
 * pixel it skips still shows the sea value. The fixture swaps in marked palettes, and its tests
 * set heights and mask values, run the passes and read WorkBitmap. Errors leave by two ways:
 * DrawSea throws, while DrawLand hands the message to the reporter and returns.
 */
#include "error.h"
#include "orvane_map.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Palettes whose entries are told apart by their words: sea entry i is 0x800000ii, land entry i
// is 0x4000ii00, so a pixel names the entry it came from, fourth byte included.
constexpr std::uint32_t SeaEntry(int i) { return 0x80000000u | static_cast<std::uint32_t>(i); }
constexpr std::uint32_t LandEntry(int i) { return 0x40000000u | static_cast<std::uint32_t>(i) << 8; }

Bitmap MarkedPalette(std::uint32_t (*entry)(int))
{
    Bitmap palette(kPaletteWidth, kPaletteHeight, PixelFormat::k32Bit);
    // Only row 0 gets the marks, so the expected pixels hold only if the passes take their colours
    // from that row.
    for (int i = 0; i < kPaletteWidth; ++i)
        palette.Row32(0)[static_cast<std::size_t>(i)] = entry(i);
    return palette;
}

class CompositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FormCreate has to come first, since the lists it leaves behind are replaced here. A
        // fresh PaletteList has nothing selected, so each list also needs Select(0) before a
        // gradient pass can use it.
        m_map->FormCreate(m_dir.Path().string());
        m_map->SeaPalettes = PaletteList();
        m_map->SeaPalettes.Append("sea", MarkedPalette(SeaEntry));
        m_map->SeaPalettes.Select(0);
        m_map->LandPalettes = PaletteList();
        m_map->LandPalettes.Append("land", MarkedPalette(LandEntry));
        m_map->LandPalettes.Select(0);
    }
    [[nodiscard]] std::uint32_t Pixel(int x, int y) const { return m_map->WorkBitmap.Row32(y)[static_cast<std::size_t>(x)]; }
    void SetMask(int x, int y, std::uint8_t value) { m_map->JapanBitmap.Row8(y)[static_cast<std::size_t>(x)] = value; }

    test::TempDir m_dir;
    RecordingReporter m_reporter;
    std::unique_ptr<OrvaneMap> m_map = std::make_unique<OrvaneMap>(m_reporter);
};

TEST_F(CompositionTest, GradientSeaTakesOneEntryPer32MetresOfDepth)
{
    struct Case {
        std::int16_t height;
        std::uint32_t pixel;
    };
    // Depth is divided by 32 and truncated: 31 gives entry 0, 32 gives 1 and 8191 gives 255. A
    // depth of 8192 would need entry 256, so the pixel becomes 0 instead of keeping the last
    // entry. Heights of 0 and above take entry 1.
    constexpr Case kCases[] = {
        { 3776, SeaEntry(1) }, { 0, SeaEntry(1) }, { -1, SeaEntry(0) }, { -31, SeaEntry(0) },
        { -32, SeaEntry(1) }, { -8191, SeaEntry(255) }, { -8192, 0 }, { -32768, 0 },
    };
    for (std::size_t i = 0; i < std::size(kCases); ++i)
        m_map->MapData.Set(static_cast<int>(i), 7, kCases[i].height);
    m_map->DrawSea(MapSettings {});
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].height);
        EXPECT_EQ(kCases[i].pixel, Pixel(static_cast<int>(i), 7));
    }
    // This cell was never set, so it holds height 0 and takes entry 1 like any other non-negative
    // height.
    EXPECT_EQ(SeaEntry(1), Pixel(959, 969));
}

TEST_F(CompositionTest, GradientLandTakesOneEntryPer16MetresWhereverTheGridIsAtOrAboveSeaLevel)
{
    struct Case {
        std::int16_t height;
        std::uint8_t mask;
        std::uint32_t pixel;
    };
    // The mask has no say in gradient mode: height 0 under kMaskSea is still painted as land, and
    // -1 under kMaskJapan keeps its sea pixel. The entry is height / 16, so 15 gives 0, 16 gives 1
    // and 4095 gives 255.
    constexpr Case kCases[] = {
        { 0, kMaskSea, LandEntry(0) }, { 15, kMaskSea, LandEntry(0) }, { 16, kMaskJapan, LandEntry(1) },
        { 4095, kMaskJapan, LandEntry(255) },
        // Past the last entry every height keeps the last one.
        { 4096, kMaskJapan, LandEntry(255) }, { 32767, kMaskForeign, LandEntry(255) },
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

TEST_F(CompositionTest, SingleColourLandFollowsTheMaskAndIgnoresHeights)
{
    struct Case {
        std::int16_t height;
        std::uint8_t mask;
        std::uint32_t pixel;
    };
    // Here the mask alone decides: -500 under kMaskJapan is painted, while 200 under kMaskSea
    // stays sea. Mask values 7 and 65 match neither land kind, so those cells keep what DrawSea
    // wrote, for example 64 / 32 = entry 2.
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
    // Only the foreign colour is set, so the 0x606060 expected for Japan is the settings' default.
    m_map->DrawLand(MapSettings { .foreignColour = 0x00C0FF });
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kCases[i].pixel, Pixel(static_cast<int>(i), 3));
    }
}

TEST_F(CompositionTest, GradientPassesTakeEveryPossibleHeight)
{
    // All 65536 values, one per cell, from the top-left corner on.
    for (int v = -32768; v <= 32767; ++v) {
        // Shifting by 32768 makes the cell number start at 0 for the lowest height and end at
        // 65535 for the highest.
        const int cell = v + 32768;
        m_map->MapData.Set(cell % kGridWidth, cell / kGridWidth, static_cast<std::int16_t>(v));
    }
    const MapSettings gradient { .landSingleColour = false };
    m_map->DrawSea(gradient);
    m_map->DrawLand(gradient);
    for (int v = -32768; v <= 32767; ++v) {
        const int cell = v + 32768;
        // For example, 5000 / 16 = 312 is capped at land entry 255, and -100 gives sea entry 100 /
        // 32 = 3.
        const std::uint32_t expected = v >= 0 ? LandEntry(std::min(v / 16, 255)) : (-v < 8192 ? SeaEntry(-v / 32) : 0u);
        ASSERT_EQ(expected, Pixel(cell % kGridWidth, cell / kGridWidth)) << v;
    }
}

TEST_F(CompositionTest, SingleColourSeaFillsEveryPixelWithFourthByteZero)
{
    // A height of -9000 lies beyond the sea gradient and would give 0 there; the single colour
    // must cover it too.
    m_map->MapData.Set(1, 1, -9000);
    m_map->DrawSea(MapSettings { .seaSingleColour = true, .seaColour = 0x102030 });
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 1, 1 }, { 959, 969 } })
        EXPECT_EQ(PixelFromRgb(0x102030), Pixel(x, y));
}

TEST_F(CompositionTest, SeaPassWithNoPaletteRaisesAndWritesNothing)
{
    m_map->SeaPalettes = PaletteList();
    try {
        m_map->DrawSea(MapSettings {});
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ("リストのインデックスが範囲を超えています (-1)", error.what());
    }
    // This is the value the bitmap held before the pass, which shows that the error came before
    // any pixel was written.
    EXPECT_EQ(0x00FFFFFFu, Pixel(0, 0));
    // Single-colour sea needs no palette.
    EXPECT_NO_THROW(m_map->DrawSea(MapSettings { .seaSingleColour = true }));
}

TEST_F(CompositionTest, LandPassReportsItsErrorsAndReturns)
{
    m_map->DrawSea(MapSettings {});
    m_map->LandPalettes = PaletteList();
    EXPECT_NO_THROW(m_map->DrawLand(MapSettings { .landSingleColour = false }));
    // A mask that failed to load has no rows: the error comes at row 0, before any pixel.
    m_map->JapanBitmap = Bitmap();
    EXPECT_NO_THROW(m_map->DrawLand(MapSettings {}));
    // A mask with only some rows paints those, then stops.
    m_map->JapanBitmap = Bitmap(960, 10, PixelFormat::k8Bit);
    // Rows 0 and 9 are the first and last that this mask has. Both get painted, then asking for
    // row 10 raises the error, so pixel (0, 10) keeps its sea entry.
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

TEST(ColorToRGB, PassesPlainColoursAndResolvesSystemColours)
{
    EXPECT_EQ(0x606060u, ColorToRGB(0x606060));
    EXPECT_EQ(0xC0C0C0u, ColorToRGB(clSilver));
    // A high byte of 0xFF marks a system colour and the low byte is its index, here 15.
    EXPECT_EQ(0xF0F0F0u, ColorToRGB(static_cast<TColor>(0xFF00000F))); // button face
    EXPECT_EQ(0x000000u, ColorToRGB(static_cast<TColor>(0xFF000008))); // window text
}

TEST(RealGrid, GradientPassesColourTheSharedElevationFile)
{
    const auto grid = test::SharedDataFile("JapanMap.dat");
    if (!grid)
        GTEST_SKIP() << "JapanMap.dat is not in the shared data folder";
    RecordingReporter reporter;
    auto map = std::make_unique<OrvaneMap>(reporter);
    test::TempDir dir;
    map->FormCreate(dir.Path().string());
    map->LoadMapFile(*grid);
    EXPECT_EQ(3132, map->MapData.At(589, 495)); // Mt Fuji's cell
    EXPECT_EQ(-7503, map->MapData.At(773, 380)); // the Japan Trench
    const MapSettings gradient { .landSingleColour = false };
    map->DrawSea(gradient);
    map->DrawLand(gradient);
    // The palettes are the ones FormCreate set up, so the expected colour is read from row 0 of
    // the selected image: land entry 3132 / 16 = 195, and below, sea entry 7503 / 32 = 234.
    EXPECT_EQ(map->LandPalettes.SelectedImage().Row32(0)[3132 / 16], map->WorkBitmap.Row32(495)[589]);
    EXPECT_EQ(map->SeaPalettes.SelectedImage().Row32(0)[7503 / 32], map->WorkBitmap.Row32(380)[773]);
    EXPECT_TRUE(reporter.messages.empty());
}

} // namespace
} // namespace orvane
