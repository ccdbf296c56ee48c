/*
 * Checks how a map loads its elevation grid and which state it holds from start-up to teardown.
 * Each test gets a new temporary folder; the grid tests put a file, a folder, a pipe or nothing
 * under the grid's name there and then load, which first points the map at that folder. Results
 * are read from the cells of MapData and from the messages gathered by the reporter. Some tests
 * load twice into the same map, so a later load also has to replace what an earlier one left.
 */
#include "core/error.h"
#include "map/orvane_map.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <sys/stat.h>

namespace orvane {
namespace {

// A map whose program folder is a fresh temporary folder.
class LoadMapDataTest : public ::testing::Test {
protected:
    void WriteGrid(std::span<const std::uint8_t> bytes) { test::WriteBytes(m_dir.File("JapanMap.dat"), bytes); }
    void Load()
    {
        m_map->AppDir = m_dir.Path().string();
        m_map->LoadMapData();
    }
    [[nodiscard]] bool AllZero() const
    {
        for (int y = 0; y < kGridHeight; ++y)
            for (const std::int16_t h : m_map->MapData.Row(y))
                if (h != 0)
                    return false;
        return true;
    }

    test::TempDir m_dir;
    // Declared before m_map, which takes it at construction: members are built in this order and
    // destroyed in reverse, so the reporter outlives the map.
    RecordingReporter m_reporter;
    std::unique_ptr<OrvaneMap> m_map = std::make_unique<OrvaneMap>(m_reporter);
};

TEST_F(LoadMapDataTest, ReordersTheFileRowByRowFromTheNorth)
{
    std::vector<std::uint8_t> bytes(kGridFileSize, 0);
    struct Case {
        std::size_t offset;
        std::uint8_t low, high;
        int x, y;
        std::int16_t metres;
    };
    // A cell's offset is 2 * (y * 960 + x), low byte first: the last cell is at 2 * (969 * 960 +
    // 959) = 1862398, and 0x18, 0xFC reads as 0xFC18, which is -1000 when signed. Offsets 1918 and
    // 1920 straddle the end of the first row.
    constexpr Case kCases[] = {
        { 0, 0x01, 0x00, 0, 0, 1 },
        { 4, 0x18, 0xFC, 2, 0, -1000 },
        { 1918, 0xC0, 0x0E, 959, 0, 3776 },
        { 1920, 0x00, 0x80, 0, 1, -32768 },
        { 1862398, 0xFF, 0x7F, 959, 969, 32767 },
    };
    for (const Case& c : kCases) {
        bytes[c.offset] = c.low;
        bytes[c.offset + 1] = c.high;
    }
    WriteGrid(bytes);
    Load();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(c.metres, m_map->MapData.At(c.x, c.y));
    }
    // Lies between the cells filled from offsets 0 and 4, so a value stored one column off would
    // show here.
    EXPECT_EQ(0, m_map->MapData.At(1, 0));
    EXPECT_TRUE(m_reporter.messages.empty());
}

TEST_F(LoadMapDataTest, MissingFileOrFolderOfThatNameLeavesSeaLevelSilently)
{
    Load();
    EXPECT_TRUE(AllZero());
    ASSERT_EQ(0, ::mkdir(m_dir.File("JapanMap.dat").c_str(), 0755));
    Load();
    EXPECT_TRUE(AllZero());
    EXPECT_TRUE(m_reporter.messages.empty());
}

TEST_F(LoadMapDataTest, LongerFileIgnoresTheExcessAndShorterFileEndsAtSeaLevel)
{
    std::vector<std::uint8_t> bytes(kGridFileSize + 2, 0x07);
    WriteGrid(bytes);
    Load();
    EXPECT_EQ(0x0707, m_map->MapData.At(959, 969));

    // 1001 bytes: 500 whole values, then a lone byte that must not leak into the next cell.
    bytes.assign(1001, 0x11);
    WriteGrid(bytes);
    Load();
    EXPECT_EQ(0x1111, m_map->MapData.At(499, 0));
    // The map was last filled from the longer file, so zero here needs the old 0x0707 cleared as
    // well as the lone byte dropped; kept as a low byte, it would give 0x0011.
    EXPECT_EQ(0, m_map->MapData.At(500, 0));
    EXPECT_EQ(0, m_map->MapData.At(959, 969));
    EXPECT_TRUE(m_reporter.messages.empty());
}

TEST_F(LoadMapDataTest, UnreadableFileGivesExactlyOneMessageAndSeaLevel)
{
    // A FIFO exists but is no file to read: it must neither block start-up nor load anything.
    const std::string path = m_dir.File("JapanMap.dat");
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0644));
    Load();
    // Has to end the test on a mismatch, since messages[0] below needs an element.
    ASSERT_EQ(1u, m_reporter.messages.size());
    EXPECT_EQ("ファイル " + path + " は開けません。 通常のファイルではありません。 ", m_reporter.messages[0]);
    EXPECT_TRUE(AllZero());
}

TEST_F(LoadMapDataTest, StartUpLeavesNoMapToShowAndTheImagesComeWithTheFirstMap)
{
    m_map->FormCreate(m_dir.Path().string());
    EXPECT_FALSE(m_map->Repaint_OK);
    EXPECT_EQ(m_dir.Path().string(), m_map->AppDir);
    // Nothing is drawn before the first map, so start-up spends nothing on the images.
    EXPECT_TRUE(m_map->BaseBitmap.IsEmpty());
    EXPECT_TRUE(m_map->WorkBitmap.IsEmpty());
    // A save before then writes white maps of the designed sizes.
    for (const auto& [size, width, height] : { std::tuple { MapSize::kShown, kBaseWidth, kBaseHeight },
                                               std::tuple { MapSize::kFullSize, kWorkWidth, kWorkHeight } }) {
        std::vector<std::uint8_t> file;
        // Appending keeps the file whole however many pieces the encoder hands over.
        m_map->EncodeMap(
            size, [&](std::span<const std::uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); });
        const test::RgbImage image = test::DecodeRgb(file);
        ASSERT_EQ(width, image.width);
        ASSERT_EQ(height, image.height);
        EXPECT_TRUE(std::all_of(image.rgb.begin(), image.rgb.end(), [](std::uint8_t byte) { return byte == 0xFF; }));
    }
    m_map->CreateMap(MapSettings {});
    EXPECT_TRUE(m_map->Repaint_OK);
    EXPECT_EQ(kBaseWidth, m_map->BaseBitmap.Width());
    EXPECT_EQ(kWorkHeight, m_map->WorkBitmap.Height());
    m_map->FormDestroy();
    EXPECT_TRUE(m_map->BaseBitmap.IsEmpty());
    EXPECT_TRUE(m_map->LandPalettes.Item(0).image.IsEmpty());
}

} // namespace
} // namespace orvane
