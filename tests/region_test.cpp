// Regions of the map: boxes and names as parts of the frame, their refusals, their widening to a
// page's shape; region grids, their file and its refusals; the heights of a view from a region grid
// over the whole frame's.
#include "core/reporter.h"
#include "grid/frame_view.h"
#include "grid/grid_location.h"
#include "grid/projection.h"
#include "grid/region_grid.h"
#include "grid/scaled_heights.h"
#include "map/orvane_map.h"
#include "region/region.h"
#include "region/region_names.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace orvane {
namespace {

std::string RefusalOf(std::string_view text)
{
    try {
        (void)ParseRegion(text);
    } catch (const RegionError& error) {
        return error.what();
    }
    return "(taken)";
}

TEST(Region, BoxesAreTheirPartOfTheFrameByTheMapsProjection)
{
    struct Case {
        const char* text;
        LonLatBox box;
    };
    const Case cases[] = {
        { "138/140.5/35/36.5", { 138, 140.5, 35, 36.5 } },
        { "138:30/139:45:30/35:15/36", { 138.5, 139 + 45.5 / 60, 35.25, 36 } },
        { "121.86/149.34/23.59/46.04", { 121.86, 149.34, 23.59, 46.04 } }, // just inside the frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Region region = ParseRegion(c.text);
        EXPECT_FALSE(region.named);
        const projection::CellPoint northWest = projection::CellPointOf(c.box.west, c.box.north);
        const projection::CellPoint southEast = projection::CellPointOf(c.box.east, c.box.south);
        EXPECT_NEAR(northWest.x, region.area.left, 1e-6);
        EXPECT_NEAR(northWest.y, region.area.top, 1e-6);
        EXPECT_NEAR(southEast.x, region.area.right, 1e-6);
        EXPECT_NEAR(southEast.y, region.area.bottom, 1e-6);
    }
}

TEST(Region, RefusedWithTheirReason)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        { "100/110/35/36", "passes the map's frame" }, // outside
        { "148/150/35/36", "passes the map's frame" }, // across its east edge
        { "138/139/45/47", "passes the map's frame" }, // across its north edge
        { "138/138/35/36", "is empty" },               // zero width
        { "138/139/35/35", "is empty" },               // zero height
        { "139/138/35/36", "is empty" },               // turned inside out
        { "138/138.01/35/35.01", "a region spans at least 2 km each way" },
        { "138/139/35", "takes four numbers" },
        { "138/139/35/x", "--region is W/E/S/N" },
        { "138:75/139/35/36", "--region is W/E/S/N" }, // 75 minutes
        { "nowhere", "no prefecture or region of Japan is named 'nowhere'" },
        { "長野市", "no prefecture or region of Japan is named '長野市'" },
        { "", "--region needs W/E/S/N or a name" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(RefusalOf(c.text).find(c.reason), std::string::npos) << RefusalOf(c.text);
    }
}

// A name is its prefectures' land with a margin: the land within it, the box no more than the
// margin beyond it.
TEST(RegionNames, PrefecturesAndRegionsAreTheirLandWithAMargin)
{
    struct Case {
        const char* text;
        const char* name;
        LonLatBox inside; // points the land reaches, by hand from the prefectures' outlines
        LonLatBox outside;
    };
    const Case cases[] = {
        { "長野県", "長野県", { 137.4, 138.7, 35.2, 37.0 }, { 137.0, 139.0, 34.9, 37.3 } },
        { "長野", "長野県", { 137.4, 138.7, 35.2, 37.0 }, { 137.0, 139.0, 34.9, 37.3 } },
        { "東京", "東京都", { 139.0, 139.85, 35.5, 35.85 }, { 138.7, 140.1, 35.3, 36.1 } }, // not the islands
        { "京都", "京都府", { 134.9, 136.0, 34.75, 35.75 }, { 134.6, 136.3, 34.5, 36.0 } },
        { "北海道", "北海道", { 139.5, 145.8, 41.4, 45.5 }, { 138.8, 146.5, 40.9, 46.05 } },
        { "関東", "関東", { 138.5, 140.8, 34.95, 37.1 }, { 138.0, 141.3, 34.5, 37.6 } },
        { "九州・沖縄", "九州・沖縄", { 127.7, 131.9, 26.1, 34.0 }, { 126.5, 132.6, 25.5, 35.2 } },
        { "九州沖縄", "九州・沖縄", { 127.7, 131.9, 26.1, 34.0 }, { 126.5, 132.6, 25.5, 35.2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Region region = ParseRegion(c.text);
        EXPECT_TRUE(region.named);
        EXPECT_EQ(c.name, region.name);
        const LonLatBox box = BoxOfArea(region.area);
        EXPECT_LT(box.west, c.inside.west);
        EXPECT_GT(box.east, c.inside.east);
        EXPECT_LT(box.south, c.inside.south);
        EXPECT_GT(box.north, c.inside.north);
        EXPECT_GT(box.west, c.outside.west);
        EXPECT_LT(box.east, c.outside.east);
        EXPECT_GT(box.south, c.outside.south);
        EXPECT_LT(box.north, c.outside.north + 1e-9);
    }
    // The eight regions cover the prefectures' land between them.
    EXPECT_EQ(8u, RegionsOfJapan().size());
    std::vector<int> codes;
    for (const RegionOfJapan& r : RegionsOfJapan())
        codes.insert(codes.end(), r.prefectures.begin(), r.prefectures.end());
    std::ranges::sort(codes);
    for (int code = 1; code <= 47; ++code)
        EXPECT_EQ(code, codes[static_cast<std::size_t>(code - 1)]);
    EXPECT_EQ(8u + 46u, RegionNames().size());
}

TEST(Region, WidenedToAShapeAboutItsCentreAndWithinItsLimit)
{
    const FrameRect frame = FrameRect::Whole();
    struct Case {
        const char* name;
        FrameRect area;
        double aspect;
        FrameRect limit;
        FrameRect widened;
    };
    const Case cases[] = {
        { "wider", { 100, 100, 120, 140 }, 1.0, frame, { 90, 100, 130, 140 } },
        { "taller", { 100, 100, 140, 120 }, 1.0, frame, { 100, 90, 140, 130 } },
        { "as it is", { 100, 100, 140, 120 }, 2.0, frame, { 100, 100, 140, 120 } },
        { "pushed in from the west edge", { 2, 100, 22, 140 }, 1.0, frame, { 0, 100, 40, 140 } },
        { "held by its limit", { 100, 100, 120, 140 }, 2.0, { 95, 90, 125, 150 }, { 95, 100, 125, 140 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameRect widened = WidenToShape(c.area, c.aspect, c.limit);
        EXPECT_DOUBLE_EQ(c.widened.left, widened.left);
        EXPECT_DOUBLE_EQ(c.widened.top, widened.top);
        EXPECT_DOUBLE_EQ(c.widened.right, widened.right);
        EXPECT_DOUBLE_EQ(c.widened.bottom, widened.bottom);
    }
}

// ---- region grids ---------------------------------------------------------------------------------

RegionGridShape KantoShape() { return { AreaOfBox({ 138.4, 140.9, 34.8, 37.2 }), 225, 268, "関東" }; }

TEST(RegionGridFile, HeaderSaysItsRegionAndReadsBack)
{
    const RegionGridShape shape = KantoShape();
    const std::string header = RegionGridHeader(shape);
    ASSERT_EQ(kRegionGridHeaderBytes, header.size());
    EXPECT_TRUE(header.starts_with("ORVANE REGION GRID 1\narea: "));
    EXPECT_EQ('\n', header.back());
    for (const char* line : { "\ncells: 225 268\n", "\ncrs: EPSG:3857\n", "\nname: 関東\n", "\nlonlat: 138.4" })
        EXPECT_NE(header.find(line), std::string::npos) << line;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
    const RegionGridShape read = ReadRegionGridHeader(bytes, "g");
    EXPECT_EQ(shape.area, read.area); // to the bit
    EXPECT_EQ(225, read.columns);
    EXPECT_EQ(268, read.rows);
    EXPECT_EQ("関東", read.name);
    EXPECT_NEAR(1000, CellSizeMetres(shape), 5);
}

TEST(RegionGridFile, WhatIsNoRegionGridIsRefused)
{
    const std::string good = RegionGridHeader(KantoShape());
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string header;
        const char* reason;
    };
    const Case cases[] = {
        { "another magic", with("ORVANE REGION GRID 1", "ORVANE REGION GRID 2"), "ORVANE REGION GRID 1" },
        { "short", good.substr(0, 100), "ORVANE REGION GRID 1" },
        { "no area", with("area:", "aera:"), "(area)" },
        { "no cells", with("cells:", "cellz:"), "(cells)" },
        { "half a cell", with("cells: 225 268", "cells: 225.5 268"), "整数" },
        { "too many", with("cells: 225 268", "cells: 20000 20000"), "100000000 マスまで" },
        { "outside the frame", with("area: ", "area: -50"), "枠の中にありません" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.header.data()), c.header.size());
        const std::string message = test::ErrorMessageOf([&] { (void)ReadRegionGridHeader(bytes, "g.grid"); });
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find("g.grid"), std::string::npos) << message;
    }
}

// A region grid of `shape` on disk, its cells from `height`.
void WriteRegionGrid(const std::string& path, const RegionGridShape& shape,
                     const std::function<std::int16_t(int, int)>& height, std::size_t trim = 0)
{
    std::string bytes = RegionGridHeader(shape);
    for (int y = 0; y < shape.rows; ++y)
        for (int x = 0; x < shape.columns; ++x) {
            const auto value = static_cast<std::uint16_t>(height(x, y));
            bytes += static_cast<char>(value & 0xFF);
            bytes += static_cast<char>(value >> 8);
        }
    bytes.resize(bytes.size() - trim);
    test::WriteBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(RegionGridFile, ItsCellsAreReadWholeOrNotAtAll)
{
    const test::TempDir dir;
    const RegionGridShape shape { { 500, 400, 510, 405 }, 40, 20 };
    WriteRegionGrid(dir.File("g.grid"), shape, [](int x, int y) { return static_cast<std::int16_t>(x - 100 * y); });
    const RegionGrid grid(dir.File("g.grid"));
    EXPECT_EQ(-1900 + 39, grid.Cells().Row(19)[39]);
    EXPECT_EQ(7, grid.Cells().Row(0)[7]);
    WriteRegionGrid(
        dir.File("short.grid"), shape, [](int, int) { return std::int16_t { 1 }; }, 2);
    EXPECT_NE(test::ErrorMessageOf([&] { RegionGrid cut(dir.File("short.grid")); }).find("このファイルは 2622 バイト"),
              std::string::npos);
}

// A map with a region grid: the 960 x 970 grid beside the program under it, the full-size cells
// the region covers wholly its averages, and print-size views of it from it.
TEST(RegionGridFile, LaidOverTheWholeFramesGrid)
{
    const test::TempDir dir;
    std::vector<std::int16_t> base(kGridCells, 100);
    test::WriteBytes(dir.File(kGridFileName),
                     std::span(reinterpret_cast<const std::uint8_t*>(base.data()), base.size() * sizeof(std::int16_t)));
    // Cells (500, 400) to (509, 404), 4 x 4 region cells each, one part of it sea.
    const RegionGridShape shape { { 500, 400, 510, 405 }, 40, 20, "test" };
    WriteRegionGrid(dir.File("r.grid"), shape,
                    [](int x, int y) { return static_cast<std::int16_t>(x < 4 ? -50 : x + y); });
    RecordingReporter reporter;
    OrvaneMap map(reporter);
    ASSERT_EQ(GridLoad::kLoaded, map.FormCreate(dir.Path().string(), dir.File("r.grid")));
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_FALSE(map.RegionData.IsEmpty());
    EXPECT_EQ("test", map.RegionData.Shape().name);
    EXPECT_EQ(dir.File(kGridFileName), map.BaseDataFile);
    EXPECT_EQ(100, map.MapData.At(499, 400));
    EXPECT_EQ(-50, map.MapData.At(500, 400));
    // Cell (505, 402): region cells x 20..23, y 8..11, each x + y.
    EXPECT_EQ(std::lround((20 + 23) / 2.0 + (8 + 11) / 2.0), map.MapData.At(505, 402));
    EXPECT_EQ(100, map.MapData.At(510, 404));

    // A view half in the region: its pixels there from the region, the others from the map's grid.
    const std::vector<GridCells> layers { map.RegionData.Cells(), CellsOf(map.MapData) };
    const ScaledHeights heights(layers, FrameView { 505, 402, 515, 404, 40, 8 });
    std::vector<double> row(40);
    heights.Row(3, row);
    EXPECT_DOUBLE_EQ(20 + 8 + 3, row[0]); // region cell (20, 11)
    EXPECT_DOUBLE_EQ(39 + 11, row[19]);   // region cell (39, 11), its last column
    EXPECT_DOUBLE_EQ(100, row[30]);       // past it, where the spline reads the map's grid alone
    EXPECT_DOUBLE_EQ(100, row[39]);
}

} // namespace
} // namespace orvane
