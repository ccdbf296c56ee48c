// The side file that says where a grid's heights come from: read back as written, and only for
// the grid it was written for.
#include "grid/grid_source.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>

namespace orvane {
namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(GridSource, IsReadBackOnlyForItsOwnGrid)
{
    const test::TempDir dir;
    const std::string grid = dir.File("JapanMap.dat");
    const std::string heights = "\x01\x02\x03\x04 the grid's bytes";
    WriteText(grid, heights);
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(heights.data()), static_cast<uInt>(heights.size())));
    EXPECT_EQ(crc, GridCrc32(0, heights.data(), heights.size()));
    const GridSource source { "NOAA ETOPO5 (NGDC, 1988)", "Data Announcement 88-MGG-02.", "etopo5.cdf" };
    EXPECT_EQ(dir.File("JapanMap.dat.source"), GridSourcePath(grid));
    EXPECT_FALSE(ReadGridSource(grid)) << "no side file";
    WriteText(GridSourcePath(grid), GridSourceText(source, heights.size(), crc));

    const std::optional<GridSource> read = ReadGridSource(grid);
    ASSERT_TRUE(read);
    EXPECT_EQ(source.credit, read->credit);
    EXPECT_EQ(source.citation, read->citation);
    EXPECT_EQ(source.source, read->source);

    // A grid replaced since, or one of another length, has no side file of its own.
    WriteText(grid, "\x01\x02\x03\x05 the grid's bytes");
    EXPECT_FALSE(ReadGridSource(grid)) << "another CRC-32";
    WriteText(grid, heights + "!");
    EXPECT_FALSE(ReadGridSource(grid)) << "another length";
}

TEST(GridSource, ParsesKeysNotLinesAndRefusesWhatItCannotTrust)
{
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    const std::string tail = "grid-bytes: 10\ngrid-crc32: 0000abcd\n";
    const Case cases[] = {
        { "as written", "# Orvane grid source 1\ncredit: GEBCO\nsource: g.nc\n" + tail, true },
        { "CR LF, blanks, comments and unknown keys", "credit:  GEBCO \r\n\r\n# note\nvintage: 2024\r\n" + tail, true },
        { "keys in any order", tail + "credit: GEBCO\n", true },
        { "no credit", "source: g.nc\n" + tail, false },
        { "no CRC-32", "credit: GEBCO\ngrid-bytes: 10\n", false },
        { "a CRC-32 not of 8 digits", "credit: GEBCO\ngrid-bytes: 10\ngrid-crc32: abcd\n", false },
        { "a line without a key", "credit: GEBCO\njunk\n" + tail, false },
        { "another length", "credit: GEBCO\ngrid-bytes: 11\ngrid-crc32: 0000abcd\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<GridSource> source = ParseGridSource(c.text, 10, 0xabcd);
        EXPECT_EQ(c.read, source.has_value());
        if (source)
            EXPECT_EQ("GEBCO", source->credit);
    }
    // A value is one line, whatever it was given as.
    const std::string text = GridSourceText({ "a\ntitle", "", "f" }, 10, 0xabcd);
    EXPECT_EQ("a title", ParseGridSource(text, 10, 0xabcd).value().credit);
    EXPECT_EQ(std::string::npos, text.find("citation")) << text;
}

} // namespace
} // namespace orvane
