// GSI's heights read as their published layouts describe them: DEM mesh files (JPGIS GML) made
// here to the layout, alone and in zips, and a pyramid of elevation tiles; each read into region
// grids to the heights written at the places written, and a mosaic of GSI's land over ETOPO5's
// sea.
#include "grid/grid_source.h"
#include "grid/projection.h"
#include "grid/region_grid.h"
#include "gsi/gsi_dem_source.h"
#include "gsi/gsi_dem_xml.h"
#include "gsi/gsi_tiles.h"
#include "makedata.h"
#include "region/region.h"
#include "test_support.h"

#include <cpl_vsi.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using namespace orvane::makedata;
using test::TempDir;
namespace fs = std::filesystem;

constexpr const char* kEtopo5 = "/usr/share/ferret-vis/data/etopo5.cdf";

// ---- mesh files as GSI writes them -------------------------------------------------------------

struct MeshFixture {
    std::string code;
    double south, west, north, east;
    int columns, rows;
    int startX { 0 }, startY { 0 };
    std::vector<std::string> pairs; // "類型,標高", from the start point on
    std::string order { "+x-y" };
};

// Degrees as GSI writes its corners: nine decimals, cut rather than rounded.
std::string Corner(double degrees)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9f", std::floor(degrees * 1e9) / 1e9);
    return text;
}

// GSI's files name their schema's namespace under fgd.gsi.go.jp, which is how a mesh file is known;
// the reader takes no notice of the rest of it, shortened here.
std::string MeshXml(const MeshFixture& m)
{
    std::ostringstream xml;
    xml << R"(<?xml version="1.0" encoding="UTF-8"?>
<Dataset xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns="http://fgd.gsi.go.jp/" gml:id="Dataset1">
<gml:description>基盤地図情報メタデータ ID=fmdid:15-3101</gml:description>
<gml:name>基盤地図情報ダウンロードデータ（GML版）</gml:name>
<DEM gml:id="DEM001">
<fid>fgoid:10-00100-15-60101-)"
        << m.code << R"(</fid>
<lfSpanFr gml:id="DEM001-1"><gml:timePosition>2016-10-01</gml:timePosition></lfSpanFr>
<devDate gml:id="DEM001-2"><gml:timePosition>2016-10-01</gml:timePosition></devDate>
<orgGILvl>0</orgGILvl>
<orgMDId>H23M0157</orgMDId>
<type>10mメッシュ（標高）</type>
<mesh>)" << m.code
        << R"(</mesh>
<coverage gml:id="DEM001-3">
<gml:boundedBy>
<gml:Envelope srsName="fguuid:jgd2011.bl">
<gml:lowerCorner>)"
        << Corner(m.south) << ' ' << Corner(m.west) << R"(</gml:lowerCorner>
<gml:upperCorner>)"
        << Corner(m.north) << ' ' << Corner(m.east) << R"(</gml:upperCorner>
</gml:Envelope>
</gml:boundedBy>
<gml:gridDomain>
<gml:Grid gml:id="DEM001-4" dimension="2">
<gml:limits>
<gml:GridEnvelope>
<gml:low>0 0</gml:low>
<gml:high>)"
        << m.columns - 1 << ' ' << m.rows - 1 << R"(</gml:high>
</gml:GridEnvelope>
</gml:limits>
<gml:axisLabels>x y</gml:axisLabels>
</gml:Grid>
</gml:gridDomain>
<gml:rangeSet>
<gml:DataBlock>
<gml:rangeParameters>
<gml:QuantityList uom="DEM構成点"></gml:QuantityList>
</gml:rangeParameters>
<gml:tupleList>
)";
    for (const std::string& pair : m.pairs)
        xml << pair << '\n';
    xml << R"(</gml:tupleList>
</gml:DataBlock>
</gml:rangeSet>
<gml:coverageFunction>
<gml:GridFunction>
<gml:sequenceRule order=")"
        << m.order << R"(">Linear</gml:sequenceRule>
<gml:startPoint>)"
        << m.startX << ' ' << m.startY << R"(</gml:startPoint>
</gml:GridFunction>
</gml:coverageFunction>
</coverage>
</DEM>
</Dataset>
)";
    return xml.str();
}

std::string Pair(double metres)
{
    char text[48];
    std::snprintf(text, sizeof text, "地表面,%.2f", metres);
    return text;
}

// A mesh's own heights: the height of cell (x, y), none where `gap` says so.
struct WrittenMesh {
    MeshFixture fixture;
    std::function<std::optional<double>(int x, int y)> height;
};

// Two meshes side by side, GSI's second-order meshes 5338-34 and 5338-35 (35.5833 to 35.6667 N,
// 138.5 to 138.625 and 138.625 to 138.75 E) at a tenth of their cells each way: the first whole,
// the second starting at cell (3, 2), with cells of no data (データなし), of the sea (海水面) and a
// height of -9999.
std::vector<WrittenMesh> TwoMeshes()
{
    std::vector<WrittenMesh> meshes;
    const auto west = [](int u) { return 138.0 + u * 7.5 / 60; };
    const double south = 53 / 1.5 + 3 * 5.0 / 60, north = south + 5.0 / 60;
    constexpr int kColumns = 112, kRows = 75;
    {
        WrittenMesh mesh { { "53383400", south, west(4), north, west(5), kColumns, kRows } };
        mesh.height = [](int x, int y) -> std::optional<double> { return 300 + 2.5 * x - 1.25 * y; };
        meshes.push_back(mesh);
    }
    {
        WrittenMesh mesh { { "53383500", south, west(5), north, west(6), kColumns, kRows, 3, 2 } };
        mesh.height = [](int x, int y) -> std::optional<double> {
            if (y < 2 || (y == 2 && x < 3))
                return std::nullopt; // before the start point
            if (x >= 90 && y >= 40)
                return std::nullopt; // the sea's corner
            if ((x == 10 && y == 10) || (x == 20 && y == 20))
                return std::nullopt;
            return 1000 - 3.0 * x + 0.5 * y;
        };
        meshes.push_back(mesh);
    }
    for (WrittenMesh& mesh : meshes) {
        MeshFixture& s = mesh.fixture;
        for (int y = s.startY; y < s.rows; ++y)
            for (int x = y == s.startY ? s.startX : 0; x < s.columns; ++x) {
                const std::optional<double> h = mesh.height(x, y);
                if (h)
                    s.pairs.push_back(Pair(*h));
                else if (x >= 90 && y >= 40)
                    s.pairs.push_back("海水面,-9999.");
                else if (x == 10 && y == 10)
                    s.pairs.push_back("データなし,-9999.");
                else
                    s.pairs.push_back("地表面,-9999.");
            }
    }
    return meshes;
}

// The height written at a longitude and latitude, none where no mesh has one.
std::optional<double> WrittenAt(const std::vector<WrittenMesh>& meshes, double lon, double lat)
{
    for (const WrittenMesh& mesh : meshes) {
        const MeshFixture& s = mesh.fixture;
        if (lon < s.west || lon >= s.east || lat < s.south || lat >= s.north)
            continue;
        const int x = static_cast<int>((lon - s.west) / ((s.east - s.west) / s.columns));
        const int y = static_cast<int>((s.north - lat) / ((s.north - s.south) / s.rows));
        return mesh.height(x, y);
    }
    return std::nullopt;
}

void WriteText(const std::string& vsiPath, const std::string& text)
{
    VSILFILE* file = VSIFOpenL(vsiPath.c_str(), "wb");
    ASSERT_NE(file, nullptr) << vsiPath;
    ASSERT_EQ(VSIFWriteL(text.data(), 1, text.size(), file), text.size());
    VSIFCloseL(file);
}

// A zip of files by GDAL's own zip writer: members written one after the other.
void WriteZip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& members)
{
    VSILFILE* root = VSIFOpenL(("/vsizip/" + zip.string()).c_str(), "wb");
    ASSERT_NE(root, nullptr);
    for (const auto& [name, text] : members)
        WriteText("/vsizip/" + zip.string() + "/" + name, text);
    VSIFCloseL(root);
}

std::vector<std::pair<std::string, std::string>> MeshMembers(const std::vector<WrittenMesh>& meshes)
{
    std::vector<std::pair<std::string, std::string>> members;
    for (const WrittenMesh& mesh : meshes)
        members.emplace_back("FG-GML-" + mesh.fixture.code.substr(0, 4) + "-" + mesh.fixture.code.substr(4, 2)
                                 + "-DEM10B-20161001.xml",
                             MeshXml(mesh.fixture));
    return members;
}

gsi::Mesh ReadMeshText(const std::string& text, bool headerOnly = false)
{
    std::size_t at = 0;
    return gsi::ReadMesh(
        [&](std::span<char> buffer) {
            // A few bytes at a time, so that pairs are cut between reads.
            const std::size_t n = std::min({ buffer.size(), text.size() - at, std::size_t { 7 } });
            std::copy_n(text.data() + at, n, buffer.data());
            at += n;
            return n;
        },
        headerOnly);
}

TEST(GsiMesh, ReadsThePairsFromTheStartPointInTheirOrder)
{
    MeshFixture fixture { "53383400", 35.0, 138.0, 35.5, 138.25, 5, 4, 2, 1 };
    fixture.pairs = { "地表面,10.5",   "表層面,11",   "海水面,-9999.", "データなし,-9999.",
                      "地表面,-9999.", "内水面,7.25", "地表面,-3" };
    const gsi::Mesh mesh = ReadMeshText(MeshXml(fixture));
    EXPECT_EQ("10mメッシュ（標高）", mesh.header.type);
    EXPECT_EQ("53383400", mesh.header.mesh);
    // Latitude first in the corners.
    EXPECT_NEAR(35.0, mesh.header.south, 1e-8);
    EXPECT_NEAR(138.0, mesh.header.west, 1e-8);
    EXPECT_NEAR(35.5, mesh.header.north, 1e-8);
    EXPECT_NEAR(138.25, mesh.header.east, 1e-8);
    EXPECT_EQ(5, mesh.header.columns);
    EXPECT_EQ(4, mesh.header.rows);
    EXPECT_EQ(2, mesh.header.startX);
    EXPECT_EQ(1, mesh.header.startY);
    ASSERT_EQ(20u, mesh.heights.size());
    // Cell (x, y) at y * 5 + x; the first pair at (2, 1), on west to east, then the next row.
    const std::vector<std::pair<int, float>> expected { { 7, 10.5f }, { 8, 11.0f }, { 12, 7.25f }, { 13, -3.0f } };
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const auto found = std::ranges::find(expected, i, &std::pair<int, float>::first);
        if (found != expected.end())
            EXPECT_EQ(found->second, mesh.heights[static_cast<std::size_t>(i)]);
        else
            EXPECT_TRUE(std::isnan(mesh.heights[static_cast<std::size_t>(i)]));
    }
    const gsi::Mesh header = ReadMeshText(MeshXml(fixture), true);
    EXPECT_TRUE(header.heights.empty());
    EXPECT_EQ(5, header.header.columns);
}

// GSI's files of before 2016 are in Shift_JIS, as their XML declaration says.
TEST(GsiMesh, FilesInShiftJisReadAsThoseInUtf8)
{
    MeshFixture fixture { "53383400", 35.0, 138.0, 35.5, 138.25, 4, 3, 1, 0 };
    fixture.pairs = { "地表面,10.5", "海水面,-9999.", "データなし,-9999.", "内水面,7.25", "表層面,-3", "地表面,1" };
    std::string utf8 = MeshXml(fixture);
    utf8.replace(utf8.find("encoding=\"UTF-8\""), 16, "encoding=\"Shift_JIS\"");
    iconv_t convert = iconv_open("CP932", "UTF-8");
    ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1));
    std::string shiftJis(utf8.size(), '\0');
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* out = shiftJis.data();
    std::size_t outLeft = shiftJis.size();
    ASSERT_NE(static_cast<std::size_t>(-1), iconv(convert, &in, &inLeft, &out, &outLeft));
    iconv_close(convert);
    shiftJis.resize(shiftJis.size() - outLeft);
    ASSERT_LT(shiftJis.size(), utf8.size()); // two bytes a kanji, not three
    const gsi::Mesh fromShiftJis = ReadMeshText(shiftJis);
    const gsi::Mesh fromUtf8 = ReadMeshText(MeshXml(fixture));
    EXPECT_EQ("10mメッシュ（標高）", fromShiftJis.header.type);
    ASSERT_EQ(fromUtf8.heights.size(), fromShiftJis.heights.size());
    for (std::size_t i = 0; i < fromUtf8.heights.size(); ++i) {
        SCOPED_TRACE(i);
        if (std::isnan(fromUtf8.heights[i]))
            EXPECT_TRUE(std::isnan(fromShiftJis.heights[i]));
        else
            EXPECT_EQ(fromUtf8.heights[i], fromShiftJis.heights[i]);
    }
}

TEST(GsiMesh, WhatTheLayoutDoesNotHaveIsRefusedInWords)
{
    MeshFixture good { "53383400", 35.0, 138.0, 35.5, 138.25, 3, 2 };
    good.pairs = { "地表面,1", "地表面,2" };
    const std::string xml = MeshXml(good);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = xml;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    MeshFixture tooMany = good;
    tooMany.pairs.assign(7, "地表面,1");
    MeshFixture outside = good;
    outside.startX = 3;
    MeshFixture otherOrder = good;
    otherOrder.order = "+y+x";
    const Case cases[] = {
        { "not XML", "地表面,1\n", "not well-formed XML" },
        { "no DEM", "<?xml version=\"1.0\"?><Dataset><a/></Dataset>", "holds no <DEM>" },
        { "no corners", replaced("gml:lowerCorner>", "gml:lowCorner>"), "no <gml:lowerCorner>" },
        { "a word for a corner", replaced("35.000000000 138", "north 138"), "not a number" },
        { "more pairs than cells", MeshXml(tooMany), "more than the 6 cells there" },
        { "a start outside", MeshXml(outside), "lies outside its grid" },
        { "another order", MeshXml(otherOrder), "only +x-y is read" },
        { "no pair", replaced("地表面,2", "地表面 2"), "no pair of 類型,標高" },
        // A declaration that ends where its encoding's name would begin (a fuzzer's find).
        { "an encoding cut short", "\xef<DEM><gml:t0eLiuencoding=", "not well-formed XML" },
        { "an encoding's quote at the end", "<?xml version=\"1.0\" encoding=\"", "not well-formed XML" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)ReadMeshText(c.text);
            ADD_FAILURE() << "read";
        } catch (const gsi::MeshError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// ---- region grids from them ---------------------------------------------------------------------

// The region grid `options` make, read back.
RegionGrid BuildRegionGrid(Options options, const fs::path& output)
{
    options.output = output.string();
    options.force = true;
    (void)BuildJapanMap(options);
    return RegionGrid(output.string());
}

// The centre of cell (x, y) of a region grid in degrees.
projection::LonLat CentreOf(const RegionGrid& grid, int x, int y)
{
    const RegionGridShape& s = grid.Shape();
    return projection::LonLatAt(s.area.left + (x + 0.5) * s.area.Width() / s.columns,
                                s.area.top + (y + 0.5) * s.area.Height() / s.rows);
}

std::int16_t CellOf(const RegionGrid& grid, int x, int y) { return grid.Cells().Row(y)[static_cast<std::size_t>(x)]; }

Options NearestOptions(const std::string& input, const LonLatBox& box, double cellSize)
{
    Options options;
    options.input = input;
    options.region = RegionOfBox(box, "test");
    options.cellSize = cellSize;
    options.resampling = "near";
    return options;
}

// The two meshes' box, a little inside, so that no cell centre falls off them.
constexpr LonLatBox kMeshBox { 138.502, 138.748, 35.585, 35.665 };

TEST(GsiMeshZip, TwoMeshesGiveTheirHeightsAtTheirPlaces)
{
    const TempDir dir;
    const std::vector<WrittenMesh> meshes = TwoMeshes();
    WriteZip(dir / "FG-GML-5338-DEM10B.zip", MeshMembers(meshes));
    // And packed again as the download service packs several: a zip of zips.
    WriteZip(dir / "inner.zip", MeshMembers(meshes));
    const std::vector<std::uint8_t> inner = test::ReadBytes((dir / "inner.zip").string());
    WriteZip(dir / "PackDLMap.zip", { { "FG-GML-5338-DEM10B.zip", std::string(inner.begin(), inner.end()) } });
    for (const char* input : { "FG-GML-5338-DEM10B.zip", "PackDLMap.zip" }) {
        SCOPED_TRACE(input);
        const RegionGrid grid = BuildRegionGrid(NearestOptions((dir / input).string(), kMeshBox, 60), dir / "g.grid");
        const RegionGridShape& shape = grid.Shape();
        int checked = 0, gaps = 0;
        for (int y = 0; y < shape.rows; ++y)
            for (int x = 0; x < shape.columns; ++x) {
                const projection::LonLat at = CentreOf(grid, x, y);
                const std::optional<double> written = WrittenAt(meshes, at.lon, at.lat);
                // A height is rounded to whole metres; no data is 0 m.
                ASSERT_EQ(written ? std::lround(*written) : 0, CellOf(grid, x, y))
                    << "cell " << x << ", " << y << " at " << at.lon << " E " << at.lat << " N";
                ++(written ? checked : gaps);
            }
        EXPECT_GT(checked, 1000);
        EXPECT_GT(gaps, 100);
    }
}

TEST(GsiMeshZip, LandFromGsiTheSeaFromEtopo5)
{
    if (!fs::exists(kEtopo5))
        GTEST_SKIP() << "ETOPO5 (ferret-datasets) is not installed";
    const TempDir dir;
    const std::vector<WrittenMesh> meshes = TwoMeshes();
    WriteZip(dir / "dem.zip", MeshMembers(meshes));
    // Wider than the meshes: ETOPO5 alone around them.
    const LonLatBox box { 138.45, 138.8, 35.55, 35.7 };
    Options mosaic = NearestOptions((dir / "dem.zip").string(), box, 60);
    mosaic.moreInputs = { kEtopo5 };
    const RegionGrid both = BuildRegionGrid(mosaic, dir / "both.grid");
    const RegionGrid etopo = BuildRegionGrid(NearestOptions(kEtopo5, box, 60), dir / "etopo.grid");
    ASSERT_EQ(both.Shape().Cells(), etopo.Shape().Cells());
    int fromGsi = 0, fromEtopo = 0;
    for (int y = 0; y < both.Shape().rows; ++y)
        for (int x = 0; x < both.Shape().columns; ++x) {
            const projection::LonLat at = CentreOf(both, x, y);
            const std::optional<double> written = WrittenAt(meshes, at.lon, at.lat);
            ASSERT_EQ(written ? std::lround(*written) : CellOf(etopo, x, y), CellOf(both, x, y))
                << "cell " << x << ", " << y;
            ++(written ? fromGsi : fromEtopo);
        }
    EXPECT_GT(fromGsi, 1000);
    EXPECT_GT(fromEtopo, 1000);
    // The grid cites both, GSI first.
    const std::optional<GridSource> source = ReadGridSource((dir / "both.grid").string());
    ASSERT_TRUE(source);
    EXPECT_EQ("国土地理院 基盤地図情報数値標高モデル (10mメッシュ（標高）)、NOAA ETOPO5 (NGDC, 1988)", source->credit);
}

// ---- elevation tiles ------------------------------------------------------------------------------

TEST(GsiTiles, PixelValuesAreHundredthsOfAMetre)
{
    struct Case {
        std::uint8_t r, g, b;
        std::optional<double> metres;
    };
    const Case cases[] = {
        { 0, 0, 0, 0.0 },
        { 0, 0, 1, 0.01 },
        { 0x01, 0x86, 0xA0, 1000.0 },
        { 0x7F, 0xFF, 0xFF, 83886.07 },
        { 0x80, 0, 0, std::nullopt },
        { 0xFF, 0xFF, 0xFF, -0.01 },
        { 0x80, 0, 1, -83886.07 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << ' ' << int(c.g) << ' ' << int(c.b));
        const std::optional<double> got = gsi::TileHeight(c.r, c.g, c.b);
        ASSERT_EQ(c.metres.has_value(), got.has_value());
        if (got)
            EXPECT_NEAR(*c.metres, *got, 1e-9);
    }
}

// Tile (x, y) of zoom z and the pixel of a longitude and latitude in it, by the tiles' own
// Mercator.
struct TilePixel {
    int tileX, tileY, x, y;
};

TilePixel TilePixelOf(int zoom, double lon, double lat)
{
    const double world = 256.0 * (1 << zoom);
    const double px = (lon + 180) / 360 * world;
    const double py = (1 - std::asinh(std::tan(lat * M_PI / 180)) / M_PI) / 2 * world;
    return { static_cast<int>(px / 256), static_cast<int>(py / 256), static_cast<int>(px) % 256,
             static_cast<int>(py) % 256 };
}

// The height of a tile's pixel as this test writes it, none at the no-data pixels.
std::optional<double> TileWritten(int tileX, int tileY, int x, int y)
{
    if ((x + y) % 37 == 0)
        return std::nullopt;
    return (tileX % 2) * 100.0 + (tileY % 2) * 50.0 + x * 1.5 - y * 2.25 - 20; // below 0 at the top right
}

void WriteTile(const fs::path& file, const std::function<std::optional<double>(int, int)>& height)
{
    test::PngFixture png { 256, 256, 2, 8 };
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const std::optional<double> h = height(x, y);
            const std::uint32_t value =
                h ? static_cast<std::uint32_t>(std::lround(*h * 100)) & 0xFFFFFF : std::uint32_t { 1 } << 23;
            png.samples.insert(png.samples.end(),
                               { static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value >> 8 & 0xFF),
                                 static_cast<std::uint16_t>(value & 0xFF) });
        }
    fs::create_directories(file.parent_path());
    test::WriteBytes(file.string(), test::EncodeFixture(png));
}

TEST(GsiTiles, APyramidGivesItsFinestTilesHeightsAtTheirPlaces)
{
    const TempDir dir;
    constexpr int kZoom = 12;
    const LonLatBox box { 138.51, 138.62, 35.58, 35.66 };
    const TilePixel northWest = TilePixelOf(kZoom, box.west, box.north);
    const TilePixel southEast = TilePixelOf(kZoom, box.east, box.south);
    ASSERT_GT(southEast.tileX, northWest.tileX); // several tiles, so that their seams are crossed
    // Every tile but one of the finest level, and a coarser level of another height that must not
    // be read at these cells.
    for (int ty = northWest.tileY; ty <= southEast.tileY; ++ty)
        for (int tx = northWest.tileX; tx <= southEast.tileX; ++tx)
            if (!(tx == southEast.tileX && ty == southEast.tileY))
                WriteTile(dir / "dem" / std::to_string(kZoom) / std::to_string(tx) / (std::to_string(ty) + ".png"),
                          [&](int x, int y) { return TileWritten(tx, ty, x, y); });
    WriteTile(dir / "dem" / std::to_string(kZoom - 1) / std::to_string(northWest.tileX / 2)
                  / (std::to_string(northWest.tileY / 2) + ".png"),
              [](int, int) { return 4321.0; });
    const std::string input = (dir / "dem").string();
    ASSERT_TRUE(gsi::IsTileFolder(input));
    const RegionGrid grid = BuildRegionGrid(NearestOptions(input, box, 15), dir / "t.grid");
    int checked = 0, gaps = 0;
    for (int y = 0; y < grid.Shape().rows; ++y)
        for (int x = 0; x < grid.Shape().columns; ++x) {
            const projection::LonLat at = CentreOf(grid, x, y);
            const TilePixel p = TilePixelOf(kZoom, at.lon, at.lat);
            const bool missing = p.tileX == southEast.tileX && p.tileY == southEast.tileY;
            const std::optional<double> written = missing ? std::nullopt : TileWritten(p.tileX, p.tileY, p.x, p.y);
            ASSERT_EQ(written ? std::lround(*written) : 0, CellOf(grid, x, y))
                << "cell " << x << ", " << y << " in tile " << p.tileX << "/" << p.tileY;
            ++(written ? checked : gaps);
        }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(gaps, 100);
}

} // namespace
