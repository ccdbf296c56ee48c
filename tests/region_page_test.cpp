// Pages of a region: the layout widened to the page's room, the graticule in degrees and minutes
// and the scale bar chosen for the region's scale, each checked against PROJ's Mercator and geod's
// distances on the ellipsoid on the pages of 長野県 (A4), 関東 (A3 landscape) and a box of half a
// degree around 東京; orvane-render's refusals of regions that cannot be drawn.
#include "grid/frame_view.h"
#include "grid/grid_source.h"
#include "grid/map_geometry.h"
#include "grid/region_grid.h"
#include "labels/places.h"
#include "map/orvane_map.h"
#include "page/page.h"
#include "page/page_labels.h"
#include "page/page_layout.h"
#include "page_test_support.h"
#include "region/region.h"
#include "region/region_names.h"
#include "render_options.h"
#include "test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

struct RegionPage {
    const char* name;
    const char* region;
    Paper paper;
    bool landscape;
    int dpi;
};

// The pages the region's maps were looked at on; 東京 as a box of half a degree about 東京駅.
const RegionPage kRegionPages[] = {
    { "長野県 A4", "長野県", Paper::kA4, false, 300 },
    { "関東 A3 landscape", "関東", Paper::kA3, true, 150 },
    { "東京 0.5°", "139.517/140.017/35.431/35.931", Paper::kA4, false, 300 },
};

PageOptions OptionsOf(const RegionPage& c)
{
    PageOptions options;
    options.paper = c.paper;
    options.landscape = c.landscape;
    options.dpi = c.dpi;
    options.region = ParseRegion(c.region).area;
    return options;
}

TEST(RegionPageLayout, TheRegionFillsTheRoomWidenedToItsShape)
{
    for (const RegionPage& c : kRegionPages) {
        SCOPED_TRACE(c.name);
        const PageOptions options = OptionsOf(c);
        const PageLayout page = LayOutPage(options);
        EXPECT_TRUE(page.regional);
        EXPECT_TRUE(page.minuteLabels);
        EXPECT_TRUE(page.mapArea.Contains(*options.region));
        // Widened one way only, about the region's centre.
        const bool wider = page.mapArea.Width() > options.region->Width() + 1e-9;
        const bool taller = page.mapArea.Height() > options.region->Height() + 1e-9;
        EXPECT_FALSE(wider && taller);
        EXPECT_NEAR((page.mapArea.left + page.mapArea.right) / 2, (options.region->left + options.region->right) / 2,
                    1e-9);
        EXPECT_NEAR((page.mapArea.top + page.mapArea.bottom) / 2, (options.region->top + options.region->bottom) / 2,
                    1e-9);
        // Its pixels square in the frame's cells.
        EXPECT_NEAR(page.MapView().PixelsPerCellX(), page.MapView().PixelsPerCellY(),
                    page.MapView().PixelsPerCellX() * 2.0 / page.mapHeight);
        // The same map as a page of the whole frame has, shaped to the region.
        PageOptions whole = options;
        whole.region.reset();
        const PageLayout wholePage = LayOutPage(whole);
        EXPECT_GE(page.mapWidth * page.mapHeight, wholePage.mapWidth * wholePage.mapHeight);
        EXPECT_GE(page.meridians.size(), 3u);
        EXPECT_GE(page.parallels.size(), 3u);
        EXPECT_LT(page.graticuleInterval, 1.0);
    }
}

TEST(RegionPageLayout, GraticuleAndScaleBarFollowTheScale)
{
    struct Case {
        const char* region;
        double interval; // degrees
        double km;
    };
    const Case cases[] = {
        { "長野県", 20.0 / 60, 20 },
        { "139.517/140.017/35.431/35.931", 5.0 / 60, 10 },
        { "139.7/139.75/35.66/35.7", 30.0 / 3600, 1 },
        { "139.73/139.76/35.67/35.69", 20.0 / 3600, 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        PageOptions options;
        options.region = ParseRegion(c.region).area;
        const PageLayout page = LayOutPage(options);
        EXPECT_NEAR(c.interval, page.graticuleInterval, 1e-12);
        EXPECT_DOUBLE_EQ(c.km, page.scaleBarKm);
        EXPECT_NEAR(BoxOfArea(page.mapArea).north + BoxOfArea(page.mapArea).south, 2 * page.scaleBarLatitude,
                    0.05); // the region's middle, near enough
    }
}

TEST(RegionPageLayout, LabelsInDegreesAndMinutes)
{
    EXPECT_EQ("東経138°30′", LongitudeLabel(138.5, 0.5, true));
    EXPECT_EQ("東経138°", LongitudeLabel(138, 0.5, true));
    EXPECT_EQ("東経139°05′", LongitudeLabel(139 + 5.0 / 60, 5.0 / 60, true));
    EXPECT_EQ("北緯35°15′", LatitudeLabel(35.25, 0.25, true));
    EXPECT_EQ("北緯35°41′30″", LatitudeLabel(35 + 41.5 / 60, 30.0 / 3600, true));
    EXPECT_EQ("北緯35°00′00″", LatitudeLabel(35, 30.0 / 3600, true));
    EXPECT_EQ("東経140°", LongitudeLabel(140, 2, true));
    EXPECT_EQ("500", ScaleBarLengthText(0.5, 0.5));
    EXPECT_EQ(" m", ScaleBarUnit(0.5));
    EXPECT_EQ("25", ScaleBarLengthText(25, 50));
    EXPECT_EQ(" km", ScaleBarUnit(50));
}

// A region's page names the ranks a page of all Japan at its scale would: more as the scale grows.
// Its names stand over the region, where the projection puts them.
TEST(RegionPageLayout, NamesMoreRanksAsTheScaleGrows)
{
    PageOptions whole;
    const int wholeRank = PageLabelRank(LayOutPage(whole));
    EXPECT_EQ(2, wholeRank);
    int last = wholeRank;
    for (const char* region : { "中部", "関東", "139.517/140.017/35.431/35.931" }) {
        SCOPED_TRACE(region);
        PageOptions options;
        options.region = ParseRegion(region).area;
        const PageLayout page = LayOutPage(options);
        const int rank = PageLabelRank(page);
        EXPECT_GE(rank, last);
        EXPECT_GT(rank, wholeRank);
        last = rank;
        const auto labels = PlacePageLabels(page);
        ASSERT_TRUE(labels);
        EXPECT_FALSE(labels->labels.empty());
        const PlaceTable& places = BuiltInPlaces();
        const FrameView view = page.MapView();
        for (const PlacedLabel& label : labels->labels) {
            const projection::LonLat at = places.places[label.place].point;
            const projection::CellPoint cell = projection::CellPointOf(at.lon, at.lat);
            EXPECT_NEAR(page.mapX + view.PixelOf(cell).x, label.anchor.x, 1e-6) << places.places[label.place].name;
            EXPECT_NEAR(page.mapY + view.PixelOf(cell).y, label.anchor.y, 1e-6) << places.places[label.place].name;
        }
    }
}

// ---- against PROJ and geod ------------------------------------------------------------------------

using test::DarkCentre;
using test::Darkness;
using test::ProjMercator;

TEST(RegionPageOracle, GraticuleWithinHalfAPixelOfWherePROJPutsIt)
{
    if (!test::CommandOutput("command -v proj"))
        GTEST_SKIP() << "proj (proj-bin) is not installed";
    for (const RegionPage& c : kRegionPages) {
        SCOPED_TRACE(c.name);
        const PageOptions options = OptionsOf(c);
        const PageLayout page = LayOutPage(options);
        const QImage drawn = test::PaintedPage(page, options);
        std::vector<std::pair<double, double>> points;
        for (const GraticuleLine& line : page.meridians)
            points.push_back({ line.degrees, 35 });
        for (const GraticuleLine& line : page.parallels)
            points.push_back({ 135, line.degrees });
        const auto metres = ProjMercator(points);
        ASSERT_TRUE(metres);
        // The map's pixels in Mercator metres, as its world file places them.
        const auto gt = MercatorGeoTransformOf(page.MapView());
        const int row = static_cast<int>((page.parallels[0].position + page.parallels[1].position) / 2);
        const int column = static_cast<int>((page.meridians[0].position + page.meridians[1].position) / 2);
        double worst = 0;
        for (std::size_t i = 0; i < page.meridians.size(); ++i) {
            const double expected = page.mapX + ((*metres)[i].first - gt[0]) / gt[1];
            SCOPED_TRACE(LongitudeLabel(page.meridians[i].degrees, page.graticuleInterval, true));
            EXPECT_NEAR(expected, page.meridians[i].position, 0.01);
            const double drawnAt = DarkCentre(drawn, page, expected, 6, true, row);
            EXPECT_NEAR(expected, drawnAt, 0.5);
            worst = std::max(worst, std::abs(expected - drawnAt));
        }
        for (std::size_t i = 0; i < page.parallels.size(); ++i) {
            const double expected = page.mapY + ((*metres)[page.meridians.size() + i].second - gt[3]) / gt[5];
            SCOPED_TRACE(LatitudeLabel(page.parallels[i].degrees, page.graticuleInterval, true));
            EXPECT_NEAR(expected, page.parallels[i].position, 0.01);
            const double drawnAt = DarkCentre(drawn, page, expected, 6, false, column);
            EXPECT_NEAR(expected, drawnAt, 0.5);
            worst = std::max(worst, std::abs(expected - drawnAt));
        }
        std::printf("%s: %zu meridians and %zu parallels at %s, drawn at most %.3f px from PROJ's\n", c.name,
                    page.meridians.size(), page.parallels.size(),
                    LongitudeLabel(page.graticuleInterval, page.graticuleInterval, true).substr(6).c_str(), worst);
    }
}

TEST(RegionPageOracle, TheScaleBarsDrawnLengthIsItsLengthByGeod)
{
    if (!test::CommandOutput("command -v geod"))
        GTEST_SKIP() << "geod (proj-bin) is not installed";
    for (const RegionPage& c : kRegionPages) {
        SCOPED_TRACE(c.name);
        const PageOptions options = OptionsOf(c);
        const PageLayout page = LayOutPage(options);
        SCOPED_TRACE(std::to_string(page.scaleBarKm) + " km at " + std::to_string(page.scaleBarLatitude));
        const QImage drawn = test::PaintedPage(page, options);
        // Across the middle of the bar: from its outline's first dark pixel to its last.
        const int row = static_cast<int>(page.scaleBar.y + 1.6 * page.textHeight);
        const auto run =
            test::DarkRun(drawn, row, static_cast<int>(page.scaleBar.x), static_cast<int>(page.scaleBar.Right()));
        ASSERT_TRUE(run);
        const auto [first, last] = *run;
        const double pixels = last - first + 1 - 0.15 * page.pixelsPerMm;
        // The pixels as longitudes, by the map's own scale of columns a degree.
        const double degrees = pixels * page.mapArea.Width() / page.mapWidth / 34.907646;
        const double centre = BoxOfArea(page.mapArea).west;
        const auto km = test::GeodKilometres("+ellps=WGS84", page.scaleBarLatitude, centre, centre + degrees);
        ASSERT_TRUE(km);
        EXPECT_NEAR(1.0, *km / page.scaleBarKm, 0.005);
        std::printf("%s: a scale bar of %g km drawn %.1f px long, %.4f km by geod (%+.3f%%)\n", c.name, page.scaleBarKm,
                    pixels, *km, 100 * (*km / page.scaleBarKm - 1));
    }
}

// A region grid's side file names its heights on the page, checked against the grid as it was
// read; a grid changed since is named by its file.
TEST(RegionPageCredits, ARegionGridsSideFileNamesItsHeights)
{
    const test::TempDir dir;
    const RegionGridShape shape { { 500, 400, 510, 405 }, 40, 20, "test" };
    std::string bytes = RegionGridHeader(shape) + std::string(2 * shape.Cells(), '\1');
    const auto write = [&](const std::string& grid) {
        test::WriteBytes(dir.File("r.grid"),
                         std::span(reinterpret_cast<const std::uint8_t*>(grid.data()), grid.size()));
    };
    write(bytes);
    const GridSource source { "国土地理院 標高タイル", "", "dem" };
    const std::string side = GridSourceText(source, bytes.size(), GridCrc32(0, bytes.data(), bytes.size()));
    test::WriteBytes(dir.File("r.grid.source"),
                     std::span(reinterpret_cast<const std::uint8_t*>(side.data()), side.size()));
    for (const bool changed : { false, true }) {
        SCOPED_TRACE(changed ? "changed" : "as made");
        if (changed) {
            bytes.back() = '\2';
            write(bytes);
        }
        RecordingReporter reporter;
        OrvaneMap map(reporter);
        ASSERT_EQ(GridLoad::kLoaded, map.FormCreate(dir.Path().string(), dir.File("r.grid")));
        EXPECT_EQ(changed ? "r.grid" : "国土地理院 標高タイル", HeightsCredit(map));
    }
}

// ---- orvane-render --region -------------------------------------------------------------------------

TEST(RegionOptions, ReadWithTheirPageOrWidth)
{
    const auto parse = [](std::vector<std::string_view> args) { return ParseRenderOptions(args); };
    const RenderOptions page = parse({ "--region", "長野", "--paper", "A4" });
    ASSERT_TRUE(page.page && page.page->region);
    EXPECT_EQ("長野県の地形", page.page->title);
    EXPECT_EQ(ParseRegion("長野県").area, *page.page->region);
    const RenderOptions titled = parse({ "--region", "長野", "--paper", "A4", "--title", "信州" });
    EXPECT_EQ("信州", titled.page->title);
    const RenderOptions box = parse({ "--region", "138/139/35/36", "--paper", "A4" });
    EXPECT_EQ(kDefaultPageTitle, box.page->title);
    const RenderOptions map = parse({ "--region", "138/139/35/36", "--width", "1000" });
    ASSERT_TRUE(map.width);
    EXPECT_EQ(1000, *map.width);
    EXPECT_FALSE(map.page);
    EXPECT_EQ(MapHeightFor(map.region->area, 1000),
              std::lround(1000 * map.region->area.Height() / map.region->area.Width()));
    const RenderOptions fine = parse({ "--region", "138/139/35/36", "--paper", "A4", "--graticule-interval", "0.05" });
    EXPECT_DOUBLE_EQ(0.05, *fine.page->graticuleInterval);
}

// Each refusal says why in one line, exits 2, and leaves the folder as it was.
TEST(RegionOptions, RegionsThatCannotBeDrawnAreRefusedAndNothingIsWritten)
{
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        { "--region 100/110/35/36 --paper A4 -o p.pdf", "passes the map's frame" },
        { "--region 138/138/35/36 --paper A4 -o p.pdf", "is empty" },
        { "--region 138/138.001/35/35.001 --width 100 -o m.png", "at least 2 km" },
        { "--region 長野市 --paper A4 -o p.pdf", "no prefecture or region of Japan is named '長野市'" },
        { "--region 長野県 -o m.png", "--region draws a page (--paper) or a map --width pixels wide" },
        { "--region 長野県 --scale 4 -o m.png", "leave out --scale" },
        { "--region 長野県 --paper A4 --width 500 -o p.pdf", "leave out --width" },
        { "--region 138/138.1/24/46 --width 2000 -o m.png", "at most 20000 pixels" },
        { "--region 138/139/35/36 --paper A4 --graticule-interval 0.0001 -o p.pdf", "one second" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const test::TempDir dir;
        const test::RunResult run = test::RunInFolder(dir, ORVANE_RENDER_PATH, c.args);
        EXPECT_EQ(2, run.status);
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(1, std::count(run.errors.begin(), run.errors.end(), '\n')) << run.errors;
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    }
}

// A region's map alone: its size from the region's shape, its world file placing it where the
// region lies.
TEST(RegionMap, ItsSizeAndPlaceAreTheRegions)
{
    const test::TempDir dir;
    const test::RunResult run =
        test::RunInFolder(dir, ORVANE_RENDER_PATH, "-q --region 138/139/35/36 --width 600 --world-file -o m.png");
    ASSERT_EQ(0, run.status) << run.errors;
    const QImage map(QString::fromStdString(dir.File("m.png")));
    const Region region = ParseRegion("138/139/35/36");
    EXPECT_EQ(600, map.width());
    EXPECT_EQ(MapHeightFor(region.area, 600), map.height());
    std::istringstream world(test::CommandOutput("cat '" + dir.File("m.pgw") + "'").value_or(""));
    double a = 0, d = 0, b = 0, e = 0, x = 0, y = 0;
    world >> a >> d >> b >> e >> x >> y;
    // The top-left corner's centre half a pixel in from 138 E, 36 N in Mercator metres.
    const double perDegree = 6378137.0 * M_PI / 180;
    EXPECT_NEAR(138 * perDegree + a / 2, x, 1e-6 * std::abs(x));
    EXPECT_NEAR(6378137.0 * std::asinh(std::tan(36 * M_PI / 180)) + e / 2, y, 0.01);
    EXPECT_NEAR(perDegree / 600, a, 1e-9 * a);
}

} // namespace
} // namespace orvane
