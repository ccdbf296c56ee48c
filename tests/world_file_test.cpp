#include "map/world_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace orvane {
namespace {

// GDAL looks for NAME.pgw beside NAME.png whatever the case of ".png".
TEST(WorldFile, SideFileNamesFollowGdal)
{
    const struct {
        const char* png;
        const char* world;
    } cases[] = {
        { "map.png", "map.pgw" },         { "map.PNG", "map.pgw" }, { "map.Png", "map.pgw" },
        { "d/map.pNG", "d/map.pgw" },     { "map", "map.pgw" },     { "map.tif", "map.tif.pgw" },
        { "a.png/map", "a.png/map.pgw" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.world, WorldFilePath(c.png)) << c.png;
        EXPECT_EQ(std::string(c.png) + ".aux.xml", AuxiliaryFilePath(c.png)) << c.png;
    }
}

std::string Text(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Anything in the way of one of the three files fails the set before the map is replaced, so
// old side files never place a new map.
TEST(WorldFile, AFailedSideFileLeavesTheOldSetWhole)
{
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        void (*block)(const test::TempDir&);
        const char* failing;
    } kCases[] = {
        { "read-only world file", [](const test::TempDir& d) { fs::permissions(d / "m.pgw", fs::perms::owner_read); },
          "m.pgw" },
        { "folder as world file",
          [](const test::TempDir& d) {
              fs::remove(d / "m.pgw");
              fs::create_directory(d / "m.pgw");
          },
          "m.pgw" },
        { "read-only auxiliary file",
          [](const test::TempDir& d) { fs::permissions(d / "m.png.aux.xml", fs::perms::owner_read); },
          "m.png.aux.xml" },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const char* name : { "m.png", "m.pgw", "m.png.aux.xml" })
            test::WriteBytes(dir.File(name), std::vector<std::uint8_t> { 'o', 'l', 'd' });
        c.block(dir);
        const std::string message = test::ErrorMessageOf([&] {
            WriteWithWorldFiles(dir.File("m.png"), 1, [](const ByteSink& sink) {
                sink(std::vector<std::uint8_t> { 'n', 'e', 'w' });
            });
        });
        EXPECT_NE(std::string::npos, message.find(dir.File(c.failing))) << message;
        EXPECT_EQ("old", Text(dir.File("m.png")));
        if (fs::is_regular_file(dir / "m.pgw")) {
            EXPECT_EQ("old", Text(dir.File("m.pgw")));
        }
        EXPECT_EQ("old", Text(dir.File("m.png.aux.xml")));
        EXPECT_EQ(3, std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator {}))
            << "no temporary file is left behind";
    }
}

TEST(WorldFile, SideFilesGoOnlyBesideARegularFile)
{
    test::TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.File("pipe.png").c_str(), 0644));
    std::filesystem::create_symlink("/dev/null", dir / "null.png");
    for (const char* name : { "pipe.png", "null.png" }) {
        SCOPED_TRACE(name);
        bool produced = false;
        const std::string message = test::ErrorMessageOf(
            [&] { WriteWithWorldFiles(dir.File(name), 2, [&](const ByteSink&) { produced = true; }); });
        EXPECT_EQ(dir.File(name) + " は通常のファイルではないため、ワールド ファイルを横に置けません", message);
        EXPECT_FALSE(produced);
    }
    EXPECT_EQ(2,
              std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator {}));
}

TEST(WorldFile, ASuccessfulSetReplacesAllThree)
{
    test::TempDir dir;
    for (const char* name : { "m.png", "m.pgw", "m.png.aux.xml" })
        test::WriteBytes(dir.File(name), std::vector<std::uint8_t> { 'o', 'l', 'd' });
    WriteWithWorldFiles(dir.File("m.png"), 2, [](const ByteSink& sink) { sink(std::vector<std::uint8_t> { 'n' }); });
    EXPECT_EQ("n", Text(dir.File("m.png")));
    EXPECT_EQ(WorldFileText(2), Text(dir.File("m.pgw")));
    EXPECT_EQ(AuxiliaryFileText(2), Text(dir.File("m.png.aux.xml")));
    EXPECT_EQ(3,
              std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator {}));
}

} // namespace
} // namespace orvane
