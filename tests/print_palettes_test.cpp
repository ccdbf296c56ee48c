// The print palettes for a reader: their layers far enough apart to tell (CIE Lab), lightness
// falling with height and depth, each layer where its heights are, the trenches never black; and
// the palettes of the window by their heights as the maps at print size have always read them.
#include "map/height_palette.h"
#include "map/print_palettes.h"

#include "map/palette.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace orvane {
namespace {

struct Lab {
    double l, a, b;
};

// CIE L*a*b* of an sRGB colour (0xRRGGBB), D65, by the standard's formulas.
Lab LabOf(std::uint32_t rgb)
{
    const auto linear = [](std::uint32_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(rgb >> 16 & 0xFF), g = linear(rgb >> 8 & 0xFF), b = linear(rgb & 0xFF);
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return { 116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z)) };
}

double DeltaE(std::uint32_t p, std::uint32_t q)
{
    const Lab a = LabOf(p), b = LabOf(q);
    return std::hypot(a.l - b.l, a.a - b.a, a.b - b.b);
}

// The colour of each layer: the middle of each stretch of the legend's bar.
std::vector<std::uint32_t> LayerColours(const HeightPalette& palette)
{
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 1; i < palette.barStops.size(); ++i)
        colours.push_back(ColourAtMetres(palette, (palette.barStops[i - 1] + palette.barStops[i]) / 2));
    return colours;
}

TEST(PrintPalettes, AdjacentLayersDifferByDeltaE5AndLightnessFalls)
{
    for (const PaletteKind kind : { PaletteKind::kLand, PaletteKind::kSea }) {
        SCOPED_TRACE(kind == PaletteKind::kLand ? "land" : "sea");
        const HeightPalette& palette = PrintPaletteHeights(kind);
        const std::vector<std::uint32_t> layers = LayerColours(palette);
        ASSERT_EQ(kind == PaletteKind::kLand ? 6u : 7u, layers.size());
        for (std::size_t i = 1; i < layers.size(); ++i) {
            SCOPED_TRACE("layer " + std::to_string(i));
            EXPECT_GE(DeltaE(layers[i - 1], layers[i]), 5.0);
            EXPECT_LT(LabOf(layers[i]).l, LabOf(layers[i - 1]).l);
        }
        // Every metre, not only the layers: lightness never rises with height or depth.
        for (std::size_t metre = 1; metre < palette.byMetre.size(); ++metre)
            ASSERT_LE(LabOf(palette.byMetre[metre] & 0xFFFFFF).l, LabOf(palette.byMetre[metre - 1] & 0xFFFFFF).l)
                << metre << " m";
    }
}

// Each layer starts at its height, and the heights a reader compares are told apart: Mt Fuji is
// not the colour of 1,500 m, a trench below 8,000 m not the colour of 7,000 m, and neither black.
TEST(PrintPalettes, EachLayerWhereItsHeightsAre)
{
    const HeightPalette& land = PrintPaletteHeights(PaletteKind::kLand);
    const HeightPalette& sea = PrintPaletteHeights(PaletteKind::kSea);
    const std::vector<double> landStops { 0, 200, 500, 1000, 2000, 3000, 4000 };
    const std::vector<double> seaStops { 0, 200, 1000, 2000, 4000, 6000, 8000, 11000 };
    EXPECT_EQ(landStops, land.barStops);
    EXPECT_EQ(seaStops, sea.barStops);
    for (const auto& [palette, stops] : { std::pair(&land, landStops), std::pair(&sea, seaStops) })
        for (std::size_t i = 1; i + 1 < stops.size(); ++i) {
            SCOPED_TRACE(stops[i]);
            EXPECT_EQ(ColourAtMetres(*palette, stops[i] - 1), ColourAtMetres(*palette, stops[i - 1]));
            EXPECT_NE(ColourAtMetres(*palette, stops[i] - 1), ColourAtMetres(*palette, stops[i]));
            EXPECT_EQ(ColourAtMetres(*palette, stops[i]), ColourAtMetres(*palette, stops[i + 1] - 1));
        }
    EXPECT_GE(DeltaE(ColourAtMetres(land, 3776), ColourAtMetres(land, 1500)), 10.0);
    EXPECT_GE(DeltaE(ColourAtMetres(sea, 9000), ColourAtMetres(sea, 7000)), 5.0);
    for (const double depth : { 8000.0, 9000.0, 10920.0, 30000.0 }) {
        SCOPED_TRACE(depth);
        EXPECT_GE(LabOf(ColourAtMetres(sea, depth)).l, 25.0);
    }
    // Below 0 m land takes the lowest layer; above the highest peaks the top one goes on.
    EXPECT_EQ(ColourAtMetres(land, 0), ColourAtMetres(land, -50));
    EXPECT_EQ(ColourAtMetres(land, 3999), ColourAtMetres(land, 8848));
}

// The tables installed for the window's 色画像選択 import as the palettes that pages draw with:
// each entry of the imported palette is the print palette's colour at the heights it stands for.
TEST(PrintPalettes, TheInstalledTablesImportAsThePrintPalettes)
{
    for (const PaletteKind kind : { PaletteKind::kLand, PaletteKind::kSea }) {
        SCOPED_TRACE(PrintPaletteFile(kind));
        const std::filesystem::path table =
            std::filesystem::path(ORVANE_SOURCE_DIR) / "resources" / "palettes" / PrintPaletteFile(kind);
        PaletteList window;
        const int index = ImportPaletteFile(window, kind, table.string());
        EXPECT_EQ(nullptr, window.Item(index).heights);
        PaletteList render;
        const int print = AppendPrintPalette(render, kind);
        ASSERT_NE(nullptr, render.Item(print).heights);
        const PaletteEntries imported = EntriesOf(window.Item(index).image);
        EXPECT_EQ(imported, EntriesOf(render.Item(print).image));
        const HeightPalette& heights = PrintPaletteHeights(kind);
        const int perEntry = kind == PaletteKind::kLand ? 16 : 32;
        for (int i = 0; i < kPaletteWidth; ++i) {
            const double middle = perEntry * i + perEntry / 2.0;
            const std::uint32_t entry = imported[static_cast<std::size_t>(i)];
            // On a layer's very bound (2,000 m deep is the middle of sea entry 62) the table
            // gives the colour of the layer whose heights start there, which for depths is the
            // shallower: either side of the bound will do.
            if (std::ranges::find(heights.barStops, middle) != heights.barStops.end())
                EXPECT_TRUE(entry == ColourAtMetres(heights, middle) || entry == ColourAtMetres(heights, middle - 1))
                    << "entry " << i;
            else
                ASSERT_EQ(entry, ColourAtMetres(heights, middle)) << "entry " << i;
        }
    }
}

// The generator is reproducible: run again, it writes the tables the program is built with.
TEST(PrintPalettes, TheGeneratorWritesTheCommittedTables)
{
    if (!test::CommandOutput("command -v python3"))
        GTEST_SKIP() << "python3 is not installed";
    const test::TempDir dir;
    const std::filesystem::path source(ORVANE_SOURCE_DIR);
    ASSERT_TRUE(test::CommandOutput("python3 '" + (source / "tools" / "make_print_palettes.py").string() + "' '"
                                    + dir.Path().string() + "'"));
    for (const PaletteKind kind : { PaletteKind::kLand, PaletteKind::kSea }) {
        SCOPED_TRACE(PrintPaletteFile(kind));
        EXPECT_EQ(test::ReadBytes((source / "resources" / "palettes" / PrintPaletteFile(kind)).string()),
                  test::ReadBytes(dir.File(PrintPaletteFile(kind))));
    }
}

// The window's palettes by their heights, as maps at print size have always read them: land
// 16 m an entry and from 4,096 m the last, sea 32 m an entry and black from 8,192 m.
TEST(HeightPaletteOfEntries, IsTheWindowsHeightsOfEntries)
{
    PaletteEntries entries {};
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = 0xFF000000u | static_cast<std::uint32_t>(i + 1);
    const HeightPalette land = HeightPaletteOfEntries(entries, PaletteKind::kLand);
    const HeightPalette sea = HeightPaletteOfEntries(entries, PaletteKind::kSea);
    struct Case {
        const HeightPalette* palette;
        double metres;
        std::uint32_t entry; // 1-based; 0: black
    };
    const Case cases[] = {
        { &land, -3, 1 },       { &land, 0, 1 },      { &land, 15.9, 1 }, { &land, 16, 2 }, { &land, 3776, 237 },
        { &land, 4095.9, 256 }, { &land, 5000, 256 }, { &sea, -1, 1 },    { &sea, 0.5, 1 }, { &sea, 32, 2 },
        { &sea, 8191.5, 256 },  { &sea, 8192, 0 },    { &sea, 40000, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.metres) + (c.palette == &land ? " m high" : " m deep"));
        EXPECT_EQ(c.entry == 0 ? 0u : entries[c.entry - 1], ColourAtMetres(*c.palette, c.metres));
    }
    EXPECT_EQ((std::vector<double> { 0, 4096 }), land.barStops);
    EXPECT_EQ((std::vector<double> { 0, 8192 }), sea.barStops);
    // The bar samples are the entries.
    const std::vector<std::uint32_t> samples = BarSamples(land);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), entries.begin(), entries.end()));
}

} // namespace
} // namespace orvane
