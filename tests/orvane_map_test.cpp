/*
 * Makes whole maps and saves them, then compares pixels, file bytes, folder contents and error
 * messages. CreateMap draws WorkBitmap and BaseBitmap, and SaveUserMap writes BaseBitmap as a PNG
 * in the map's folder. The fixture's tests use a temporary folder each, so a file left over from a
 * failed save shows up in FolderEntries. The last test builds its own map and calls the sea and
 * land passes directly on the shared elevation file.
 */
#include "core/error.h"
#include "map/orvane_map.h"
#include "map_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sys/stat.h>

namespace orvane {
namespace {

class OrvaneMapTest : public test::MapTest {
protected:
    [[nodiscard]] std::string SavePath() const { return m_dir.File("UserMap.png"); }
    [[nodiscard]] std::vector<std::filesystem::path> FolderEntries() const
    {
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            entries.push_back(entry.path().filename());
        // A directory iterator gives entries in no set order, so they are sorted to compare equal
        // to a fixed list.
        std::ranges::sort(entries);
        return entries;
    }
    [[nodiscard]] std::string SaveError() const { return test::SaveError(*m_map); }
};

TEST_F(OrvaneMapTest, CreatesTheSameMapFromTheSameSettingsAndDropsOldBorders)
{
    const MapSettings withBorders { .borders = true, .borderColour = 0x0000FF };
    m_map->CreateMap(withBorders);
    EXPECT_TRUE(m_map->Repaint_OK);
    const Bitmap first = m_map->BaseBitmap.Clone();
    // The borderless map in between would change the third map if anything of it carried over, and
    // the comparison with the first would fail.
    m_map->CreateMap(MapSettings {});
    m_map->CreateMap(withBorders);
    for (int y = 0; y < kBaseHeight; ++y)
        ASSERT_TRUE(std::ranges::equal(first.Row32(y), m_map->BaseBitmap.Row32(y))) << y;

    m_map->CreateMap(MapSettings {});
    for (int y = 0; y < kWorkHeight; ++y)
        for (const std::uint32_t pixel : m_map->WorkBitmap.Row32(y))
            ASSERT_NE(PixelFromRgb(0x0000FF), pixel) << y;
}

TEST_F(OrvaneMapTest, FailingSeaPassKeepsTheShownMap)
{
    // The default settings colour the sea from a palette, so an empty list makes CreateMap throw.
    // With no map made yet, Repaint_OK stays false and the base image stays white.
    m_map->SeaPalettes = PaletteList();
    EXPECT_THROW(m_map->CreateMap(MapSettings {}), Error);
    EXPECT_FALSE(m_map->Repaint_OK);
    EXPECT_EQ(0x00FFFFFFu, m_map->BaseBitmap.Row32(0)[0]);

    // A sea of a single colour needs no palette, so this map succeeds with the list still empty
    // and gives the next failure something to preserve.
    m_map->CreateMap(MapSettings { .seaSingleColour = true, .seaColour = 0x010203 });
    EXPECT_TRUE(m_map->Repaint_OK);
    EXPECT_THROW(m_map->CreateMap(MapSettings {}), Error);
    EXPECT_TRUE(m_map->Repaint_OK);
    // A setting holds red in its low byte and a pixel holds it in bits 16 to 23, so 0x010203 is
    // read back as 0x030201. The mask drops the pixel's fourth byte.
    EXPECT_EQ(0x00030201u, m_map->BaseBitmap.Row32(484)[479] & 0xFFFFFF);
}

// The first map's images are drawn into unfilled memory: every setting must cover every pixel, so
// that the map is the one drawn over white images, as every map after it is.
TEST_F(OrvaneMapTest, FirstMapEqualsTheMapDrawnOverWhiteImages)
{
    const auto grid = test::SharedDataFile("JapanMap.dat");
    const MapSettings kCases[] = {
        {},
        { .landSingleColour = false, .seaSingleColour = true, .borders = true },
        { .landSingleColour = false, .shading = { .enabled = true } },
    };
    for (const MapSettings& settings : kCases) {
        SCOPED_TRACE(testing::Message() << settings.landSingleColour << settings.seaSingleColour << settings.borders);
        std::array<std::unique_ptr<OrvaneMap>, 2> maps;
        for (auto& map : maps) {
            map = std::make_unique<OrvaneMap>(m_reporter);
            map->FormCreate(m_dir.Path().string(), grid.value_or(std::string()));
        }
        // Preparing the second map's images beforehand makes them white. A pixel that a pass
        // skipped would be white there but arbitrary in the first map.
        maps[1]->PrepareImages();
        for (auto& map : maps)
            map->CreateMap(settings);
        EXPECT_TRUE(maps[0]->WorkBitmap == maps[1]->WorkBitmap);
        EXPECT_TRUE(maps[0]->BaseBitmap == maps[1]->BaseBitmap);
    }
}

TEST_F(OrvaneMapTest, SaveBeforeAnyMapWritesAWhiteMapAndRepeatsIdentically)
{
    m_map->SaveUserMap();
    const std::vector<std::uint8_t> first = test::ReadBytes(SavePath());
    const test::RgbImage decoded = test::DecodeRgb(first);
    ASSERT_EQ(480, decoded.width);
    ASSERT_EQ(485, decoded.height);
    EXPECT_TRUE(std::ranges::all_of(decoded.rgb, [](std::uint8_t v) { return v == 255; }));
    m_map->SaveUserMap();
    EXPECT_EQ(first, test::ReadBytes(SavePath()));
    // The second save must replace the file and leave no other name in the folder.
    EXPECT_EQ(std::vector<std::filesystem::path> { "UserMap.png" }, FolderEntries());
}

TEST_F(OrvaneMapTest, SavedFileDecodesToTheBaseImage)
{
    m_map->MapData.Set(500, 500, -3000);
    m_map->CreateMap(MapSettings { .landSingleColour = false, .borders = true });
    m_map->SaveUserMap();
    const test::RgbImage decoded = test::DecodeRgb(test::ReadBytes(SavePath()));
    for (int y = 0; y < kBaseHeight; ++y) {
        for (int x = 0; x < kBaseWidth; ++x) {
            const std::uint32_t pixel = m_map->BaseBitmap.Row32(y)[static_cast<std::size_t>(x)];
            // The decoded image has three bytes a pixel, red first: pixel (2, 1) starts at 3 * (1
            // * 480 + 2) = 1446.
            const std::size_t at = 3 * (static_cast<std::size_t>(y) * kBaseWidth + static_cast<std::size_t>(x));
            ASSERT_EQ(
                pixel & 0xFFFFFF,
                static_cast<std::uint32_t>(decoded.rgb[at] << 16 | decoded.rgb[at + 1] << 8 | decoded.rgb[at + 2]));
        }
    }
}

TEST_F(OrvaneMapTest, FailedSaveKeepsTheEarlierFileAndLeavesNothingBehind)
{
    m_map->SaveUserMap();
    const std::vector<std::uint8_t> earlier = test::ReadBytes(SavePath());
    // The new sea colour makes this map differ from the saved one; otherwise the last check could
    // not tell a replaced file from a kept one.
    m_map->CreateMap(MapSettings { .seaSingleColour = true, .seaColour = 0x123456 });

    // A read-only file is not replaced, even by a user who could.
    ASSERT_EQ(0, ::chmod(SavePath().c_str(), 0444));
    EXPECT_EQ("ファイル \"" + SavePath() + "\" を作成できません。アクセスが拒否されました", SaveError());
    EXPECT_EQ(earlier, test::ReadBytes(SavePath()));
    EXPECT_EQ(std::vector<std::filesystem::path> { "UserMap.png" }, FolderEntries());
    // With write permission back, the same map object must save again, so the failure may not
    // leave it in a state that blocks later saves.
    ASSERT_EQ(0, ::chmod(SavePath().c_str(), 0644));
    EXPECT_EQ("(no error)", SaveError());
    EXPECT_NE(earlier, test::ReadBytes(SavePath()));
}

TEST_F(OrvaneMapTest, SaveIntoAMissingFolderOrOverAFolderFails)
{
    struct Case {
        const char* appDir;
        const char* reason;
    };
    const std::string base = m_dir.Path().string();
    ASSERT_EQ(0, ::mkdir((base + "/folder").c_str(), 0755));
    // A folder takes the very name the map would be saved under.
    ASSERT_EQ(0, ::mkdir((base + "/folder/UserMap.png").c_str(), 0755));
    test::WriteBytes(base + "/plain", std::vector<std::uint8_t> { 1 });
    const Case kCases[] = {
        // Creating a file, a missing name is a missing folder.
        { "/missing", "指定されたパスが見つかりません" },
        { "/plain", "パスの途中にフォルダーではないファイルがあります" },
        { "/folder", "指定されたパスはフォルダーです" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.appDir);
        // The expected message is built from UserMapPath after AppDir changes, so it names this
        // case's folder.
        m_map->AppDir = base + c.appDir;
        EXPECT_EQ("ファイル \"" + m_map->UserMapPath() + "\" を作成できません。" + c.reason, SaveError());
    }
    EXPECT_TRUE(std::filesystem::is_directory(base + "/folder/UserMap.png"));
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
    EXPECT_EQ(3132, map->MapData.At(589, 495));  // Mt Fuji's cell
    EXPECT_EQ(-7503, map->MapData.At(773, 380)); // the Japan Trench
    const MapSettings gradient { .landSingleColour = false };
    // The passes run in this order without CreateMap, and their colours are read straight from
    // WorkBitmap.
    map->DrawSea(gradient);
    map->DrawLand(gradient);
    // A land palette entry covers 16 of height and a sea entry 32 of depth, with the remainder
    // dropped: 3132 / 16 is entry 195 and 7503 / 32 is entry 234.
    EXPECT_EQ(map->LandPalettes.SelectedImage().Row32(0)[3132 / 16], map->WorkBitmap.Row32(495)[589]);
    EXPECT_EQ(map->SeaPalettes.SelectedImage().Row32(0)[7503 / 32], map->WorkBitmap.Row32(380)[773]);
    EXPECT_TRUE(reporter.messages.empty());
}

} // namespace
} // namespace orvane
