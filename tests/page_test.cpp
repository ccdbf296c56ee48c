// Pages to print: their layout, the graticule and the scale bar as drawn (against PROJ's Mercator
// and geod's distances), and orvane-render --paper's files (against poppler's tools).
#include "grid/map_geometry.h"
#include "map/map_lines.h"
#include "map/orvane_map.h"
#include "map/resources.h"
#include "map/world_file.h"
#include "page/page.h"
#include "page/page_layout.h"
#include "page_program.h"
#include "page_test_support.h"
#include "png/png_chunks.h"
#include "render_options.h"
#include "test_support.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

// One page the layout tests ask for and the pixel size it must come to. The sizes are the paper's
// millimetres times the dpi over 25.4, rounded, and turned with the page: A4 is 210 x 297 mm, so
// at 300 dpi it is 2480.3 x 3507.9, thus 2480 x 3508. The B sizes are the Japanese ones: B5 is 182
// x 257 mm, not ISO's 176 x 250, which at 72 dpi gives 516 x 729.
struct PaperCase {
    Paper paper;
    bool landscape;
    int dpi;
    // Already turned for landscape: A3 on its side is 420 mm wide, 2480 pixels at 150 dpi.
    int width, height; // pixels
};

// Other tests take papers from this table by index (0, 1 and 3), so a new row belongs at the end;
// one put in between would change the pages those tests draw.
constexpr PaperCase kPapers[] = {
    { Paper::kA4, false, 300, 2480, 3508 }, { Paper::kA3, true, 150, 2480, 1754 },
    { Paper::kB5, false, 72, 516, 729 },    { Paper::kB4, false, 300, 3035, 4299 },
    { Paper::kA2, true, 600, 14031, 9921 }, { Paper::kA4, true, 1200, 14031, 9921 },
};

// Sets what a PaperCase holds and leaves the rest at the defaults, so a test that needs another
// graticule interval or bar latitude changes the result before laying the page out.
PageOptions OptionsFor(const PaperCase& c)
{
    PageOptions options;
    options.paper = c.paper;
    options.landscape = c.landscape;
    options.dpi = c.dpi;
    return options;
}

// True when the two rectangles share some area. The comparisons are strict, so parts that touch
// along an edge do not overlap, and a part of no width, as one left out of the page is, overlaps
// nothing wherever it stands.
bool Overlap(const PageRect& a, const PageRect& b)
{
    return a.width > 0 && b.width > 0 && a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

// Checks each paper's layout by rules rather than by stored positions, so that the furniture may
// move as long as it stays inside the margins, clear of the map and of itself. Limits in pixels
// give way by one pixel, since the margin is a fraction and the rectangles may be rounded.
TEST(PageLayout, PaperSizesMarginsAndTheMapsShape)
{
    for (const PaperCase& c : kPapers) {
        SCOPED_TRACE(std::string(PaperName(c.paper)) + (c.landscape ? " landscape " : " ") + std::to_string(c.dpi));
        const PageLayout page = LayOutPage(OptionsFor(c));
        EXPECT_EQ(c.width, page.width);
        EXPECT_EQ(c.height, page.height);
        // The margin is set in millimetres and so grows with the dpi: the same strip of paper is
        // many more pixels at 1200 dpi than at 72.
        const double margin = kPageMarginMm * page.pixelsPerMm;
        // The map with its labels inside the margins, shaped as the grid.
        EXPECT_GE(page.mapX - 4 * page.textHeight, margin - 1);
        // Four text heights on either side of the map stand for the room its graticule labels
        // take.
        EXPECT_LE(page.mapX + page.mapWidth + 4 * page.textHeight, page.width - margin + 1);
        EXPECT_GE(page.title.y, margin - 1);
        EXPECT_LT(page.title.Bottom(), page.mapY);
        // The height follows from the width by the grid's proportions; half a pixel is what
        // rounding to a whole height can cost.
        EXPECT_NEAR(page.mapWidth * double(kGridHeight) / kGridWidth, page.mapHeight, 0.5);
        // The scale reaches the page's dpi, from 2 to 8.
        EXPECT_EQ(std::clamp((page.mapWidth + kGridWidth - 1) / kGridWidth, 2, 8), page.mapScale);
        // Legend, scale bar and credits clear of the map and of each other, inside the margins.
        const PageRect map = page.Map();
        for (const PageRect& part : { page.legend, page.scaleBar, page.credits }) {
            EXPECT_FALSE(Overlap(part, map));
            EXPECT_GE(part.x, margin - 1);
            EXPECT_LE(part.Right(), page.width - margin + 1);
            EXPECT_LE(part.Bottom(), page.height - margin + 1);
        }
        // The loop above holds each part against the map; these three are the pairs the parts make
        // among themselves.
        EXPECT_FALSE(Overlap(page.legend, page.scaleBar));
        EXPECT_FALSE(Overlap(page.legend, page.credits));
        EXPECT_FALSE(Overlap(page.scaleBar, page.credits));
        // On a wide page the legend and its fellows stand beside the map, on a tall one they do
        // not, so the flag must follow the orientation.
        EXPECT_EQ(c.landscape, page.furnitureBeside);
        // A fifth of the map's width, give or take the round lengths' steps.
        EXPECT_GT(page.scaleBarLength, page.mapWidth / 5.0 / 2.6);
        EXPECT_LT(page.scaleBarLength, page.mapWidth / 5.0 * 2.6);
    }
}

// The map takes up whatever room its furniture gives back, so a bare page has a wider map than a
// full one, and the parts left out keep rectangles without extent.
TEST(PageLayout, LeavingPartsOutGivesTheMapTheirRoom)
{
    PageOptions full;
    PageOptions bare;
    bare.legend = bare.scaleBar = bare.graticule = bare.credits = false;
    // The title has no switch of its own here: an empty one is a page without a title.
    bare.title.clear();
    const PageLayout withParts = LayOutPage(full);
    const PageLayout without = LayOutPage(bare);
    EXPECT_GT(without.mapWidth, withParts.mapWidth);
    EXPECT_EQ(0, without.legend.width);
    EXPECT_EQ(0, without.credits.height);
}

TEST(PageLayout, GraticuleIntervalSuitsThePaperUnlessGiven)
{
    struct Case {
        Paper paper;
        std::optional<double> given;
        double interval;
        // Counts the multiples of the interval strictly between those longitudes: at 5 degrees
        // they are 125, 130, 135, 140 and 145, so 5; at 2 degrees 122 to 148, so 14; at half a
        // degree 122.0 to 149.0, so 55.
        std::size_t meridians; // of 121.85 E to 149.35 E
    };
    // The first four rows leave the interval to the layout, which goes from 5 degrees to 2 when
    // the paper is as large as A0; the last two show that a given interval is taken as it is, even
    // where the lines come close together.
    const Case cases[] = {
        { Paper::kA4, std::nullopt, 5, 5 },  { Paper::kB5, std::nullopt, 5, 5 }, { Paper::kA2, std::nullopt, 5, 5 },
        { Paper::kA0, std::nullopt, 2, 14 }, { Paper::kA4, 1.0, 1, 28 },         { Paper::kA4, 0.5, 0.5, 55 },
    };
    for (const Case& c : cases) {
        PageOptions options;
        options.paper = c.paper;
        options.graticuleInterval = c.given;
        const PageLayout page = LayOutPage(options);
        // Compared exactly: 5, 2, 1 and 0.5 have exact binary values, so no tolerance is needed.
        EXPECT_EQ(c.interval, page.graticuleInterval);
        EXPECT_EQ(c.meridians, page.meridians.size());
        // A meridian on the very edge would lie over the map's frame, so both ends are excluded.
        for (const GraticuleLine& line : page.meridians)
            EXPECT_TRUE(line.position > page.mapX && line.position < page.mapX + page.mapWidth);
    }
}

// The hemisphere is told by the word before the number and not by a minus sign: 東経 and 西経 for east
// and west, 北緯 and 南緯 for north and south, so -10 reads 南緯10°. The second argument is the
// graticule's interval, and the number keeps the decimals that interval calls for: none at 5, two
// at 0.25.
TEST(PageLayout, GraticuleLabels)
{
    EXPECT_EQ("東経140°", LongitudeLabel(140, 5));
    EXPECT_EQ("北緯35°", LatitudeLabel(35, 5));
    EXPECT_EQ("北緯35.5°", LatitudeLabel(35.5, 0.5));
    EXPECT_EQ("東経122.25°", LongitudeLabel(122.25, 0.25));
    EXPECT_EQ("南緯10°", LatitudeLabel(-10, 5));
    EXPECT_EQ("西経0.5°", LongitudeLabel(-0.5, 0.5));
}

// ---- the page as drawn --------------------------------------------------------------------------

using test::DarkCentre;
using test::Darkness;
using test::PaintedPage;
using test::ProjMercator;

using test::Placement;
using test::PlacementOfWorldFile;

// Two checks for each line: its position in the layout against PROJ's to a hundredth of a pixel,
// then the darkest place in the painted page to half a pixel. The first catches an error in the
// projection, the second one in the drawing, such as a line rounded to the wrong pixel.
TEST(PageGraticuleOracle, EachLineWithinHalfAPixelOfWherePROJPutsIt)
{
    if (!test::CommandOutput("command -v proj"))
        GTEST_SKIP() << "proj (proj-bin) is not installed";
    // The world file ties the grid's cells to Mercator metres, so PROJ's metres can be turned into
    // cells without the program's own projection code having a say.
    const Placement placement = PlacementOfWorldFile();
    for (const PaperCase& c : { kPapers[0], kPapers[1] }) {
        PageOptions options = OptionsFor(c);
        // Fixed, so that both papers are tested on the same set of lines whatever interval the
        // layout would choose for them.
        options.graticuleInterval = 2;
        const PageLayout page = LayOutPage(options);
        const QImage drawn = PaintedPage(page, options);
        // All points go to PROJ in one run, the meridians first and the parallels after them, so
        // the answer for parallel i is at meridians.size() + i. In Mercator x depends on the
        // longitude alone and y on the latitude alone, so the 35 and 135 that fill up the pairs
        // have no effect on the result.
        std::vector<std::pair<double, double>> points;
        for (const GraticuleLine& line : page.meridians)
            points.push_back({ line.degrees, 35 });
        for (const GraticuleLine& line : page.parallels)
            points.push_back({ 135, line.degrees });
        const auto metres = ProjMercator(points);
        ASSERT_TRUE(metres);
        // Page pixels to a grid cell, separately across and down, because the map's height is
        // rounded to whole pixels and the two ratios may differ a little.
        const double cellsToPageX = page.mapWidth / double(kGridWidth);
        const double cellsToPageY = page.mapHeight / double(kGridHeight);
        // A row halfway between two parallels, a column halfway between two meridians.
        const int row = static_cast<int>((page.parallels[0].position + page.parallels[1].position) / 2);
        // Along the row midway between two parallels no parallel is near to darken it, and
        // likewise down this column for the meridians, so the dark centre found is that of the
        // line being looked for.
        const int column = static_cast<int>((page.meridians[0].position + page.meridians[1].position) / 2);
        for (std::size_t i = 0; i < page.meridians.size(); ++i) {
            // Metres from the map's left edge, divided by a cell's width in metres to give cells,
            // times the pixels of a cell, and counted from where the map starts on the page.
            const double expected =
                page.mapX + ((*metres)[i].first - placement.left) / placement.cellWidth * cellsToPageX;
            SCOPED_TRACE(LongitudeLabel(page.meridians[i].degrees, 2));
            EXPECT_NEAR(expected, page.meridians[i].position, 0.01);
            EXPECT_NEAR(expected, DarkCentre(drawn, page, expected, 6, true, row), 0.5);
        }
        for (std::size_t i = 0; i < page.parallels.size(); ++i) {
            const double y = (*metres)[page.meridians.size() + i].second;
            // Mercator's y grows northwards while the rows run down, so y - top is negative inside
            // the map; a cell height with the negative sign usual in world files makes the
            // quotient a count of rows from the top.
            const double expected = page.mapY + (y - placement.top) / placement.cellHeight * cellsToPageY;
            SCOPED_TRACE(LatitudeLabel(page.parallels[i].degrees, 2));
            EXPECT_NEAR(expected, page.parallels[i].position, 0.01);
            EXPECT_NEAR(expected, DarkCentre(drawn, page, expected, 6, false, column), 0.5);
        }
    }
}

// Measures the painted bar in pixels, turns the pixels into degrees of longitude by the map's own
// scale and has geod say how many kilometres those are. The bar's stated length must agree to half
// a per cent.
TEST(PageScaleBarOracle, ItsDrawnLengthIsItsKilometresByGeod)
{
    if (!test::CommandOutput("command -v geod"))
        GTEST_SKIP() << "geod (proj-bin) is not installed";
    struct Case {
        PaperCase paper;
        // Without a latitude the bar holds at 35.6 degrees north, which the test expects of the
        // layout below.
        std::optional<double> latitude;
    };
    // Mercator stretches distances towards the poles, by 1 over the cosine of the latitude: about
    // 1.10 at 25 degrees and 1.41 at 45. Several latitudes therefore show that the bar's length
    // follows the one it is stated for.
    const Case cases[] = { { kPapers[0], std::nullopt },
                           { kPapers[0], 25.0 },
                           { kPapers[0], 45.0 },
                           { kPapers[1], std::nullopt },
                           { kPapers[3], 30.0 } };
    for (const Case& c : cases) {
        PageOptions options = OptionsFor(c.paper);
        options.scaleBarLatitude = c.latitude;
        const PageLayout page = LayOutPage(options);
        SCOPED_TRACE(std::to_string(page.scaleBarKm) + " km at " + std::to_string(page.scaleBarLatitude));
        EXPECT_NEAR(c.latitude.value_or(35.6), page.scaleBarLatitude, 1e-9);
        const QImage drawn = PaintedPage(page, options);
        // Across the middle of the bar: from its outline's first dark pixel to its last.
        const int row = static_cast<int>(page.scaleBar.y + 1.9 * page.textHeight);
        // The search stays within the scale bar's own rectangle, so that dark pixels of other
        // parts in the same row are not taken for its ends.
        const auto run =
            test::DarkRun(drawn, row, static_cast<int>(page.scaleBar.x), static_cast<int>(page.scaleBar.Right()));
        ASSERT_TRUE(run);
        const auto [first, last] = *run;
        // The outline is a stroke centred on the bar's edge, so half of its width lies outside at
        // either end. The dark run is thus longer than the bar by one whole stroke, which is taken
        // off below: at 300 dpi 0.15 mm is about 1.8 pixels.
        const double outline = 0.15 * page.pixelsPerMm;
        // Both end pixels are dark and count, hence the + 1: a run from 100 to 399 is 300 pixels
        // long.
        const double pixels = last - first + 1 - outline;
        // The pixels as longitudes, by the map's own scale of columns a degree.
        const double degrees = pixels * kGridWidth / page.mapWidth / 34.907646;
        // On a sphere the starting longitude makes no difference, only the span does. geod follows
        // the great circle, which over a bar's few degrees is so little shorter than the parallel
        // that it is lost in the tolerance.
        const auto km = test::GeodKilometres("+a=6371000 +es=0", page.scaleBarLatitude, 135.6, 135.6 + degrees);
        ASSERT_TRUE(km);
        EXPECT_NEAR(1.0, *km / page.scaleBarKm, 0.005);
    }
}

// ---- orvane-render --paper -----------------------------------------------------------------------

RenderOptions Parse(std::vector<std::string_view> args) { return ParseRenderOptions(args); }

// Goes through the command line's reading of the page options without drawing anything: first what
// is accepted and what it turns into, then what is refused and whether the message says what would
// have been allowed.
TEST(PageOptions, ReadAndRefused)
{
    // Paper names and the output's suffix are read without regard to case: a3 is A3, and p.PNG
    // passes as a PNG.
    const RenderOptions page = Parse({ "--paper", "a3", "--landscape", "--dpi", "150", "--title", "関東", "--no-legend",
                                       "--graticule-interval", "1", "-o", "p.PNG" });
    ASSERT_TRUE(page.page);
    EXPECT_EQ(Paper::kA3, page.page->paper);
    EXPECT_TRUE(page.page->landscape);
    EXPECT_EQ(150, page.page->dpi);
    EXPECT_EQ("関東", page.page->title);
    EXPECT_FALSE(page.page->legend);
    EXPECT_TRUE(page.page->scaleBar);
    EXPECT_EQ(1.0, page.page->graticuleInterval);
    // A page with no -o goes into a PDF of this name.
    EXPECT_EQ("UserMap.pdf", Parse({ "--paper", "B5" }).output);
    // The paper is what makes a page. Without it an option such as --landscape is not an error: no
    // page options are made and a warning says it was in vain.
    EXPECT_FALSE(Parse({ "--landscape" }).page);
    EXPECT_EQ(std::vector<std::string> { "--landscape has no effect without --paper" },
              Parse({ "--landscape" }).warnings);
    // Here the line options earn no warning although no separate --coastline or --borders would be
    // needed on a page: saying what is already the default is allowed.
    EXPECT_TRUE(Parse({ "--paper", "A4", "--coastline", "--border-width", "2", "--borders" }).warnings.empty());
    // The highest resolution A0 takes; the refused cases below try 301, one more.
    EXPECT_EQ(Paper::kA0, Parse({ "--paper", "a0", "--dpi", "300" }).page->paper);
    EXPECT_EQ(Paper::kB1, Parse({ "--paper", "B1" }).page->paper);
    EXPECT_EQ(PdfImage::kLossless, Parse({ "--paper", "A4" }).page->pdfImage);
    EXPECT_EQ(PdfImage::kJpeg, Parse({ "--paper", "A4", "--pdf-image", "jpeg" }).page->pdfImage);
    EXPECT_FALSE(Parse({ "--paper", "A4" }).countryBorders);
    EXPECT_EQ(false, Parse({ "--paper", "A4", "--no-country-borders" }).countryBorders);
    EXPECT_EQ(true, Parse({ "--scale", "2", "--country-borders" }).countryBorders);
    EXPECT_EQ(1u, Parse({ "--country-borders" }).warnings.size());

    // A command line that must be refused and a piece of the message expected. A piece is enough
    // to pin down which rule refused it without fixing the message's whole wording.
    struct Refused {
        std::vector<std::string_view> args;
        const char* says;
    };
    // Limits are tried one step outside: 71 and 1201 for a range of 72 to 1200, 300.5 for a dpi
    // that is not whole. The large papers have a lower ceiling of their own: 600 is refused for B3
    // though it lies within 72 to 1200. Some options that belong to a plain map image, such as
    // --scale and --world-file, are refused with a page rather than ignored.
    const Refused refused[] = {
        { { "--paper", "A5" }, "A4, A3, A2, A1, A0, B5, B4, B3, B2 or B1" },
        { { "--paper", "A0", "--dpi", "301" }, "at most 300" },
        { { "--paper", "B3", "--dpi", "600" }, "at most 300" },
        { { "--paper", "A4", "--pdf-image", "png" }, "lossless or jpeg" },
        { { "--paper", "A4", "--country-borders", "--no-country-borders" }, "one or the other" },
        { { "--paper", "A4", "-o", "page.jpg" }, ".pdf or .png" },
        { { "--paper", "A4", "-o", "-" }, "standard output" },
        { { "--paper", "A4", "--dpi", "71" }, "72 to 1200" },
        { { "--paper", "A4", "--dpi", "1201" }, "72 to 1200" },
        { { "--paper", "A4", "--dpi", "300.5" }, "72 to 1200" },
        { { "--paper", "A4", "--scale", "2" }, "--scale" },
        { { "--paper", "A4", "--world-file" }, "--world-file" },
        { { "--paper", "A4", "--hillshade-layer", "s.png" }, "--hillshade-layer" },
        { { "--paper", "A4", "--graticule-interval", "0" }, "0.1 to 30" },
        { { "--paper", "A4", "--scale-bar-latitude", "89" }, "-80 to 80" },
    };
    for (const Refused& c : refused) {
        // Caught by hand because EXPECT_THROW would not give the message to look into. An accepted
        // line is recorded as a failure and the loop goes on, so one run reports all such lines.
        try {
            (void)Parse(c.args);
            ADD_FAILURE() << "accepted: "
                          << testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end()));
        } catch (const UsageError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.says)) << error.what();
        }
    }
}

// A page shows the relief unless told otherwise: land and sea by height in the print palettes,
// shaded, with the prefecture borders and the coast; any colour option gives the window's colours
// as it gives them; each layer is left out by its own option. Without --paper nothing changes.
TEST(PageOptions, ShowTheReliefUnlessToldOtherwise)
{
    // The settings a command line must lead to. The palettes are numbers of built-in ones, 0 where
    // none was chosen.
    struct Case {
        std::vector<std::string_view> args;
        bool singleLand, singleSea;
        int landPalette, seaPalette;
        bool shaded, borders, coastline;
    };
    // The print palettes stand under a number of their own, so a test can tell them from the
    // window's.
    constexpr int kPrint = PaletteChoice::kPrint;
    // Rows 1 to 5 show that one colour option sends both land and sea back to the window's
    // colours: --sea-palette 1 says nothing of the land, yet the land becomes single-coloured and
    // its palette 0. Shading, borders and coast stay on in these rows, since they are switched
    // apart from the colours. The last two rows have no paper, and there naming the atlas palettes
    // is what it takes to get kPrint.
    const Case cases[] = {
        { { "--paper", "A4" }, false, false, kPrint, kPrint, true, true, true },
        { { "--paper", "A4", "--land", "single" }, true, false, 0, 0, true, true, true },
        { { "--paper", "A4", "--land", "gradient" }, false, false, 0, 0, true, true, true },
        { { "--paper", "A4", "--sea-palette", "1" }, true, false, 0, 1, true, true, true },
        { { "--paper", "A4", "--japan-colour", "red" }, true, false, 0, 0, true, true, true },
        { { "--paper", "A4", "--land", "gradient", "--land-palette", "atlas" },
          false,
          false,
          kPrint,
          0,
          true,
          true,
          true },
        { { "--paper", "A4", "--no-hillshade", "--no-borders", "--no-coastline" },
          false,
          false,
          kPrint,
          kPrint,
          false,
          false,
          false },
        { {}, true, false, 0, 0, false, false, false },
        { { "--scale", "4", "--land", "gradient", "--land-palette", "atlas", "--sea-palette", "atlas" },
          false,
          false,
          kPrint,
          kPrint,
          false,
          false,
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end())));
        const RenderOptions options = Parse(c.args);
        EXPECT_EQ(c.singleLand, options.settings.landSingleColour);
        EXPECT_EQ(c.singleSea, options.settings.seaSingleColour);
        EXPECT_EQ(c.landPalette, options.landPalette.builtIn);
        EXPECT_EQ(c.seaPalette, options.seaPalette.builtIn);
        EXPECT_EQ(c.shaded, options.settings.shading.enabled);
        EXPECT_EQ(c.borders, options.settings.borders);
        EXPECT_EQ(c.coastline, options.coastline);
    }
    // --land-palette is itself a colour option, so the page falls back to the window's
    // single-colour land, on which a palette cannot show; the warning tells the user which option
    // to add.
    EXPECT_EQ(
        (std::vector<std::string> { "--land-palette has no effect with single-colour land: add --land gradient" }),
        Parse({ "--paper", "A4", "--land-palette", "1" }).warnings);
    // Without a paper the shading is off anyway, so turning it off is pointed out instead of being
    // passed over.
    EXPECT_EQ((std::vector<std::string> { "--no-hillshade has no effect without --paper" }),
              Parse({ "--no-hillshade" }).warnings);
    EXPECT_EQ("地図", Parse({ "--paper", "A4", "--credit", "地図" }).page->creditLine.value_or(""));
    // The borders in a grey that reads on the palest layers; the window's silver with its colours.
    EXPECT_EQ(0x606060, Parse({ "--paper", "A4" }).settings.borderColour);
    // The border colour goes with the colours of the layers: choosing --land single changes it
    // from the page's grey to silver.
    EXPECT_EQ(clSilver, Parse({ "--paper", "A4", "--land", "single" }).settings.borderColour);
    // A TColor keeps red in its lowest byte, so 0x0000FF is red and not blue.
    EXPECT_EQ(TColor { 0x0000FF }, Parse({ "--paper", "A4", "--border-colour", "red" }).settings.borderColour);
    // An option together with its opposite is refused outright; neither wins by coming last.
    for (const auto& [on, off] : { std::pair("--hillshade", "--no-hillshade"), std::pair("--borders", "--no-borders"),
                                   std::pair("--coastline", "--no-coastline") })
        EXPECT_THROW((void)Parse({ "--paper", "A4", on, off }), UsageError) << on;
}

using test::RunResult;

// Runs in the test's own folder, so a plain name after -o, as the tests give it, lands in dir and
// can be read back with dir.File.
RunResult RunRenderer(const test::TempDir& dir, const std::string& args)
{
    return test::RunInFolder(dir, ORVANE_RENDER_PATH, args);
}

// Returns the option with a space after it, or nothing where the sample grid is absent, so a
// caller can put further options straight behind it. The path is in single quotes because it goes
// through a shell.
std::string GridOption()
{
    const std::optional<std::string> grid = test::SharedDataFile("JapanMap.dat");
    return grid ? "--grid '" + *grid + "' " : "";
}

// What pdfimages -list says of each image of a PDF file.
struct PdfImageRow {
    int width { 0 }, height { 0 };
    // As pdfimages names it: "image" for pixels stored without loss, "jpeg" for JPEG data.
    std::string encoding;
    int ppi { 0 };
};

// Reads the table by splitting each line at blanks. Counted from 0, column 3 is the width, 4 the
// height, 8 the encoding and 12 the horizontal ppi. If the command fails, the result is an empty
// list, so callers check its size before they index it.
std::vector<PdfImageRow> PdfImages(const std::string& quotedPdf)
{
    std::istringstream lines(test::CommandOutput("pdfimages -list " + quotedPdf).value_or(""));
    std::vector<PdfImageRow> images;
    std::string line;
    // The first two lines are the column names and a rule of dashes; a shorter output ends the
    // loop early.
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {}
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> columns;
        for (std::string field; fields >> field;)
            columns.push_back(field);
        // A line too short to hold the ppi columns is no image's row, and reading it would run
        // past the end.
        if (columns.size() < 14)
            continue;
        images.push_back({ std::stoi(columns[3]), std::stoi(columns[4]), columns[8], std::stoi(columns[12]) });
    }
    return images;
}

// Runs the program for three pages and reads back the PNG's size, the resolution it records and a
// pixel of the margin.
TEST(PageProgram, PngPagesOfThePapersSizeAndDpi)
{
    test::TempDir dir;
    struct Case {
        const char* args;
        int width, height, dpi;
    };
    const Case cases[] = {
        { "--paper A4 --dpi 300 --land gradient --hillshade --borders -o a4.png", 2480, 3508, 300 },
        { "--paper A3 --landscape --dpi 150 -o a3.png", 2480, 1754, 150 },
        { "--paper B5 --dpi 72 --no-legend --no-scale-bar --no-graticule --no-credits -o b5.png", 516, 729, 72 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult run = RunRenderer(dir, "-q " + GridOption() + c.args);
        ASSERT_EQ(0, run.status) << run.errors;
        // With -q a run that succeeds has nothing to say, so a stray warning fails here too.
        EXPECT_EQ("", run.errors);
        // The file's name is whatever follows the last space, so -o and its name must come last in
        // each case's arguments.
        const std::string name = std::string(c.args).substr(std::string(c.args).rfind(' ') + 1);
        const QImage page(QString::fromStdString(dir.File(name)));
        EXPECT_EQ(c.width, page.width());
        EXPECT_EQ(c.height, page.height());
        // A PNG states its resolution in whole dots per metre, and an inch is 0.0254 m: 300 dpi is
        // 11811.02, kept as 11811, and 150 dpi is 5905.5, kept as 5906.
        EXPECT_EQ(std::lround(c.dpi / 0.0254), page.dotsPerMeterX());
        EXPECT_EQ(page.dotsPerMeterX(), page.dotsPerMeterY());
        EXPECT_EQ(qRgb(255, 255, 255), page.pixel(2, 2)); // the margin is paper
    }
}

// Looks at one PDF with four poppler tools: its page and title, its fonts, the text that can be
// copied out of it, and the images in it.
TEST(PageProgramOracle, PdfPageHasItsSizeFontsTextAndImageDpi)
{
    if (!test::CommandOutput(
            "command -v pdfinfo && command -v pdffonts && command -v pdftotext && command -v pdfimages"))
        GTEST_SKIP() << "poppler-utils is not installed";
    test::TempDir dir;
    const RunResult run = RunRenderer(
        dir, "-q " + GridOption() + "--paper A4 --dpi 300 --land gradient --hillshade --borders -o map.pdf");
    ASSERT_EQ(0, run.status) << run.errors;
    const std::string pdf = "'" + dir.File("map.pdf") + "'";

    const std::string info = test::CommandOutput("pdfinfo " + pdf).value_or("");
    // The blanks are pdfinfo's own column padding and are part of what is searched for.
    EXPECT_NE(std::string::npos, info.find("Pages:           1")) << info;
    // 210 x 297 mm are 595.3 x 841.9 points of 1/72 inch, which pdfinfo rounds and recognises as
    // A4.
    EXPECT_NE(std::string::npos, info.find("Page size:       595 x 842 pts (A4)")) << info;
    EXPECT_NE(std::string::npos, info.find("Title:           日本の地形")) << info;

    // Every font embedded: the emb column of each font's line says yes.
    std::istringstream fonts(test::CommandOutput("pdffonts " + pdf).value_or(""));
    std::string line;
    int fontLines = 0;
    // Passes over the two lines of pdffonts' heading, which belong to no font.
    for (int skip = 0; skip < 2 && std::getline(fonts, line); ++skip) {}
    while (std::getline(fonts, line)) {
        ++fontLines;
        EXPECT_NE(std::string::npos, line.find(" yes ")) << line;
    }
    // Without this a table with no fonts in it would pass the loop above unchecked.
    EXPECT_GE(fontLines, 1);

    // The text as a reader copies it: the title's ideographs as themselves, not as radicals.
    const std::string text = test::CommandOutput("pdftotext " + pdf + " -").value_or("");
    // One phrase from each part of the page: the title, both kinds of graticule labels, the scale
    // bar and its ratio, the headings of the two legend bars, the credits and the note on shading.
    for (const char* expected : { "日本の地形", "東経140°", "北緯35°", "km", "縮尺", "標高 (m)", "水深 (m)",
                                  "Natural Earth", "Orvane " ORVANE_VERSION, "陰影あり" })
        EXPECT_NE(std::string::npos, text.find(expected)) << expected << " in:\n" << text;

    // The map at the page's 300 dpi, losslessly; the legend's bars are images of their entries.
    const std::vector<PdfImageRow> images = PdfImages(pdf);
    // The map and the bars for land and sea, in the order they are drawn. A fourth image would
    // mean that something else, such as the borders, had been turned into pixels.
    ASSERT_EQ(3u, images.size());
    EXPECT_EQ("image", images[0].encoding);
    EXPECT_EQ(300, images[0].ppi);
    // A bar's image is one pixel wide for each of its 256 palette entries and is stretched to its
    // place on the page.
    EXPECT_EQ(256, images[1].width);
    EXPECT_EQ(256, images[2].width);
}

// Takes the map image back out of the PDFs and compares it pixel for pixel: a page with lines must
// hold the same image as one without, and that image must be what the PNG page shows. A last file
// checks that JPEG is used when asked for.
TEST(PageProgramOracle, PdfMapIsTheLosslessMapImageWithoutItsLines)
{
    if (!test::CommandOutput("command -v pdfimages"))
        GTEST_SKIP() << "poppler-utils is not installed";
    test::TempDir dir;
    const std::string base =
        "-q " + GridOption() + "--paper B5 --dpi 150 --land gradient --hillshade --no-graticule --no-labels ";
    // The PNG page's map pixels are the map image, where no line, no graticule and no name lies over
    // it.
    struct Case {
        std::string args, file;
    };
    // Country borders, prefecture borders and coast are on for a page by default, so a bare map
    // has to turn off each of them.
    const std::string noLines = "--no-country-borders --no-borders --no-coastline ";
    const Case cases[] = { { base + noLines + "-o bare.pdf", "bare.pdf" },
                           { base + "--borders --coastline -o lines.pdf", "lines.pdf" },
                           { base + "--pdf-image jpeg -o jpeg.pdf", "jpeg.pdf" },
                           { base + noLines + "-o bare.png", "bare.png" } };
    for (const Case& c : cases) {
        const RunResult run = RunRenderer(dir, c.args);
        ASSERT_EQ(0, run.status) << run.errors;
    }
    // pdfimages numbers what it extracts from 000 behind the given name, so the map, the first
    // image of the page, becomes bare-000.png.
    ASSERT_EQ(0, test::RunInFolder(dir, "pdfimages", "-png -f 1 -l 1 bare.pdf bare").status);
    ASSERT_EQ(0, test::RunInFolder(dir, "pdfimages", "-png -f 1 -l 1 lines.pdf lines").status);
    const QImage bare(QString::fromStdString(dir.File("bare-000.png")));
    const QImage lines(QString::fromStdString(dir.File("lines-000.png")));
    const QImage page(QString::fromStdString(dir.File("bare.png")));
    // The PNG holds the whole page; the layout made from the same paper, dpi and graticule choice
    // says where the map lies in it. The sizes are compared first, since a map placed elsewhere
    // would make the comparison of pixels meaningless.
    const PageOptions options = Parse({ "--paper", "B5", "--dpi", "150", "--no-graticule" }).page.value();
    const PageLayout layout = LayOutPage(options);
    ASSERT_EQ(layout.mapWidth, bare.width());
    ASSERT_EQ(layout.mapHeight, bare.height());
    // Both are brought to one format first, so that a difference in how the files store their
    // pixels does not count as a difference in colour.
    EXPECT_EQ(bare.convertToFormat(QImage::Format_RGB32), lines.convertToFormat(QImage::Format_RGB32))
        << "the lines are paths, not pixels of the map";
    EXPECT_EQ(
        page.copy(layout.mapX, layout.mapY, layout.mapWidth, layout.mapHeight).convertToFormat(QImage::Format_RGB32),
        bare.convertToFormat(QImage::Format_RGB32));
    const std::vector<PdfImageRow> jpeg = PdfImages("'" + dir.File("jpeg.pdf") + "'");
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ("jpeg", jpeg[0].encoding);
}

// At 1200 dpi each prefecture border of a PDF page is a line of its stated width, half a cell of
// the map: across the line, the pixels it covers add up to its width, and as many are mostly
// covered (a raster's line, enlarged, would spread thinner over more of them).
TEST(PageProgramOracle, PdfBordersAreLinesOfTheirWidthAt1200Dpi)
{
    if (!test::CommandOutput("command -v pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed";
    test::TempDir dir;
    // Land, foreign land and sea are white and the borders red, and the other lines and names are
    // off, so what is not white in the map is a prefecture border. That lets the green channel
    // alone measure how much of a pixel is covered.
    const RunResult run = RunRenderer(dir,
                                      "-q --paper A4 --land single --japan-colour white --foreign-colour white "
                                      "--sea single --sea-colour white --borders --border-colour red "
                                      "--no-graticule --no-country-borders --no-coastline --no-labels -o b.pdf");
    ASSERT_EQ(0, run.status) << run.errors;
    PageOptions options;
    // Must match --no-graticule above: without its labels the map is larger, and a layout made
    // with them would put the crossings in the wrong place.
    options.graticule = false;
    const PageLayout layout = LayOutPage(options);
    // Half a cell in pixels at 300 dpi, then four times that. Were a cell 2 pixels wide at 300
    // dpi, the line would be 1 pixel there and 4 at 1200.
    const double widthAt1200 = 0.5 * layout.mapWidth / double(kGridWidth) * 4; // 300 dpi pixels, times 4
    // Three borders, each where it runs straight and more north-south than east-west, by the
    // border list's own points.
    struct Crossing {
        std::string name;
        double x, y;   // page pixels
        double across; // the sine of the line's angle to the rows
        std::size_t line;
    };
    std::vector<Crossing> crossings;
    const std::vector<Polyline> lines = ReadBorderLines(FindResource(kBorderListResource));
    // Stops at the third border that suits; where fewer do, the assertion after the loop says so.
    for (std::size_t l = 0; l < lines.size() && crossings.size() < 3; ++l) {
        const Polyline& line = lines[l];
        // The points 20 to either side of the middle are read below, which takes 41: then mid is
        // 20 and the indices run from 0 to 40. Keeping ten entries away from the last border
        // chosen spreads the three samples over the list.
        if (line.size() < 41 || (!crossings.empty() && l < crossings.back().line + 10))
            continue;
        const std::size_t mid = line.size() / 2;
        const double dx = line[mid + 2].x - line[mid - 2].x, dy = line[mid + 2].y - line[mid - 2].y;
        const double wide = line[mid + 20].x - line[mid - 20].x, high = line[mid + 20].y - line[mid - 20].y;
        // The direction must be steep both close by, over two points each way, and over twenty
        // each way, or the line may bend within the crop. The last condition wants its ends at
        // least 3 cells apart, which leaves out tiny outlines.
        if (std::abs(dy) < 2 * std::abs(dx) || std::abs(high) < 2 * std::abs(wide) || std::hypot(wide, high) < 3)
            continue;
        crossings.push_back({ "border " + std::to_string(l), layout.mapX + line[mid].x * layout.mapWidth / kGridWidth,
                              layout.mapY + line[mid].y * layout.mapHeight / kGridHeight,
                              std::abs(dy) / std::hypot(dx, dy), l });
    }
    // A border list that offers fewer suitable lines must fail here and not pass with less tested.
    ASSERT_EQ(3u, crossings.size());
    for (const Crossing& c : crossings) {
        SCOPED_TRACE(c.name);
        // A crop of 2 mm around the point.
        const double x = c.x * 4;
        const double y = c.y * 4;
        // The point is put in the middle of a crop 96 pixels square, which at 1200 dpi is 2.03 mm.
        const int left = static_cast<int>(x) - 48, top = static_cast<int>(y) - 48;
        // With -singlefile pdftoppm adds no page number, so the result is crop.png, overwritten
        // for each crossing. The offsets and sizes are in pixels at the resolution given by -r.
        const std::string crop = "-r 1200 -x " + std::to_string(left) + " -y " + std::to_string(top)
            + " -W 96 -H 96 -png -singlefile b.pdf crop";
        ASSERT_EQ(0, test::RunInFolder(dir, "pdftoppm", crop).status);
        const QImage image(QString::fromStdString(dir.File("crop.png")));
        ASSERT_EQ(96, image.width());
        // The red line's coverage of a pixel: how far its green falls from the white paper's.
        const auto coverage = [&](int px, int py) { return (255 - qGreen(image.pixel(px, py))) / 255.0; };
        const double across = c.across;
        std::vector<double> sums, mostly;
        for (int py = 40; py < 56; ++py) {
            double sum = 0;
            int covered = 0;
            for (int px = 0; px < 96; ++px) {
                sum += coverage(px, py);
                covered += coverage(px, py) > 0.5 ? 1 : 0;
            }
            sums.push_back(sum * across);
            mostly.push_back(covered * across);
        }
        // Sorted to take the median, so that a few rows touched by a bend or a neighbouring line
        // do not decide the result as they would in a mean.
        std::ranges::sort(sums);
        std::ranges::sort(mostly);
        std::cout << c.name << ": stated " << widthAt1200 << ", summed " << sums[sums.size() / 2] << ", mostly covered "
                  << mostly[mostly.size() / 2] << " pixels across\n";
        EXPECT_NEAR(widthAt1200, sums[sums.size() / 2], 0.15 * widthAt1200);
        // Looser by a pixel than the sum, since this is a count of whole pixels while the stated
        // width is a fraction.
        EXPECT_NEAR(widthAt1200, mostly[mostly.size() / 2], 1.0 + 0.15 * widthAt1200);
    }
}

// The PDF's lines are a form of our own in a placeholder's place: drawn by poppler, they lie where
// the PNG page's lines, drawn by Qt from the same paths, lie, in the same colours; only the edges
// of their anti-aliasing may differ.
TEST(PageProgramOracle, PdfLinesLieWhereThePngPagesLie)
{
    if (!test::CommandOutput("command -v pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed";
    test::TempDir dir;
    const std::string base = "-q " + GridOption()
        + "--paper B5 --dpi 150 --land single --japan-colour white --foreign-colour white --sea single "
          "--sea-colour white --borders --border-colour red --coastline --country-borders --no-graticule "
          "--no-labels ";
    // The same options but for the file's suffix, which decides whether the page becomes a PDF or
    // a PNG.
    for (const char* output : { "lines.pdf", "lines.png" }) {
        const RunResult run = RunRenderer(dir, base + "-o " + output);
        ASSERT_EQ(0, run.status) << run.errors;
    }
    // Drawn at the page's own 150 dpi, so a pixel of the one picture stands for the same spot of
    // paper as in the other.
    ASSERT_EQ(0, test::RunInFolder(dir, "pdftoppm", "-r 150 -png -singlefile lines.pdf drawn").status);
    const QImage pdf = QImage(QString::fromStdString(dir.File("drawn.png"))).convertToFormat(QImage::Format_RGB32);
    const QImage png = QImage(QString::fromStdString(dir.File("lines.png"))).convertToFormat(QImage::Format_RGB32);
    // poppler rounds the page's size in points to its pixels: a pixel more at most.
    ASSERT_LE(std::abs(png.width() - pdf.width()), 1);
    ASSERT_LE(std::abs(png.height() - pdf.height()), 1);
    const PageOptions options = Parse({ "--paper", "B5", "--dpi", "150", "--no-graticule" }).page.value();
    const PageLayout layout = LayOutPage(options);
    // The lines' ink (how far green falls from the white ground) in blocks of 8 x 8 pixels: the
    // two renderers smooth edges their own ways, but each block holds the same lines.
    constexpr int kBlock = 8;
    // Whole blocks only: a strip narrower than 8 pixels at the map's right and lower edge is left
    // out of the comparison.
    const int columns = layout.mapWidth / kBlock, rows = layout.mapHeight / kBlock;
    std::vector<double> inkPdf(static_cast<std::size_t>(columns * rows)), inkPng(inkPdf.size());
    for (int y = 0; y < rows * kBlock; ++y)
        for (int x = 0; x < columns * kBlock; ++x) {
            // Blocks are numbered row by row: with 100 columns, pixel (17, 9) is in column 2 of
            // row 1, block 102.
            const std::size_t block = static_cast<std::size_t>((y / kBlock) * columns + x / kBlock);
            inkPdf[block] += 255 - qGreen(pdf.pixel(layout.mapX + x, layout.mapY + y));
            inkPng[block] += 255 - qGreen(png.pixel(layout.mapX + x, layout.mapY + y));
        }
    double sumPdf = 0, sumPng = 0, product = 0, squaresPdf = 0, squaresPng = 0;
    for (std::size_t i = 0; i < inkPdf.size(); ++i) {
        sumPdf += inkPdf[i];
        sumPng += inkPng[i];
    }
    const double meanPdf = sumPdf / inkPdf.size(), meanPng = sumPng / inkPng.size();
    for (std::size_t i = 0; i < inkPdf.size(); ++i) {
        product += (inkPdf[i] - meanPdf) * (inkPng[i] - meanPng);
        squaresPdf += (inkPdf[i] - meanPdf) * (inkPdf[i] - meanPdf);
        squaresPng += (inkPng[i] - meanPng) * (inkPng[i] - meanPng);
    }
    // Pearson's correlation of the ink per block. It is 1 when the ink of one picture is a
    // constant multiple of the other's, so it judges where the lines lie and says nothing of how
    // heavy they are; the ratio of the sums below judges that.
    const double correlation = product / std::sqrt(squaresPdf * squaresPng);
    std::cout << "ink: PDF " << sumPdf / 255 << ", PNG " << sumPng / 255 << " pixels' worth; blocks correlate "
              << correlation << "\n";
    // Makes sure there are lines to compare at all: two blank maps have no variance, and their
    // correlation would be no number.
    EXPECT_GT(sumPng / 255, 5000);
    EXPECT_NEAR(1.0, sumPdf / sumPng, 0.2); // poppler widens lines thinner than its pixels
    EXPECT_GT(correlation, 0.95);
}

// What the window does when its print dialog prints into a PDF file: the page comes from this
// program's own writer, so its text searches as drawn (日本, not the Kangxi radical ⽇; ・, not ‧)
// and the file names its creator. A PDF writer stands in for the printer set to a file.
TEST(PrintedPdfOracle, ThePrintersPdfFileSearchesAsDrawnAndNamesItsCreator)
{
    if (!test::CommandOutput("command -v pdftotext && command -v pdfinfo"))
        GTEST_SKIP() << "poppler-utils is not installed";
    test::TempDir dir;
    RecordingReporter reporter;
    OrvaneMap map(reporter);
    // The map's folder is the empty temporary one, so no file of the user's own comes into the
    // test.
    map.FormCreate(dir.Path().string());
    MapSettings settings;
    // Colours by height bring the legend's headings onto the page and the shading brings the note
    // on the sun's direction; the phrases looked for below come from both.
    settings.landSingleColour = false;
    settings.shading.enabled = true;
    map.CreateMap(settings);
    // A QPdfWriter needs somewhere to write, but the page goes to the path given to
    // SavePrintedPdf. The buffer is declared first so that it outlives the writer that holds its
    // address.
    QBuffer unused;
    unused.open(QIODevice::WriteOnly);
    QPdfWriter printer(&unused);
    // The writer's resolution and page size play the part of what a user would set in the print
    // dialog; the A4 is found again in pdfinfo's answer.
    printer.setResolution(150);
    printer.setPageSize(QPageSize(QPageSize::A4));
    SavePrintedPdf(printer, dir.File("printed.pdf"), map, settings, PageOptions {}, {});
    const std::string pdf = "'" + dir.File("printed.pdf") + "'";
    const std::string text = test::CommandOutput("pdftotext " + pdf + " -").value_or("");
    for (const char* expected : { "日本の地形", "標高", "水深", "方位 315°・高度" })
        EXPECT_NE(std::string::npos, text.find(expected)) << expected << " in:\n" << text;
    // Lookalikes that a font may draw with the same glyph as the wanted character. A text holding
    // them looks right and yet is not found by a search for 日 or 水.
    for (const char* radical : { "⽇", "⽔", "‧" })
        EXPECT_EQ(std::string::npos, text.find(radical)) << radical;
    const std::string info = test::CommandOutput("pdfinfo " + pdf).value_or("");
    EXPECT_NE(std::string::npos, info.find("Creator:         Orvane " ORVANE_VERSION)) << info;
    EXPECT_NE(std::string::npos, info.find("595 x 842 pts (A4)")) << info;
}

// Where the file's cross-reference tables say each object is, that object begins: the newest
// table first, then each earlier one its trailer names (/Prev), a later entry of an object
// standing for it.
void ExpectCrossReferenceSound(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
    const std::string pdf(bytes.begin(), bytes.end());
    // A PDF that was added to has one startxref for each stage, and the last one points to the
    // newest table, hence the search from the end.
    const std::size_t mark = pdf.rfind("startxref");
    ASSERT_NE(std::string::npos, mark);
    std::map<std::size_t, std::size_t> offsets; // object: where it begins
    // The 9 is the length of the word startxref; stoul passes over the line break after it.
    // Sixteen sections at most are followed, so a /Prev that leads back to an earlier table ends
    // the walk.
    for (std::size_t table = std::stoul(pdf.substr(mark + 9)), sections = 0; sections < 16; ++sections) {
        ASSERT_EQ("xref\n", pdf.substr(table, 5));
        std::size_t at = table + 5;
        // A table is made of sections that each start with a line "first count". The word trailer
        // after the last section begins with a letter and ends this loop.
        while (std::isdigit(static_cast<unsigned char>(pdf[at]))) {
            const std::size_t first = std::stoul(pdf.substr(at));
            const std::size_t count = std::stoul(pdf.substr(pdf.find(' ', at) + 1));
            at = pdf.find('\n', at) + 1;
            // An entry is exactly 20 bytes: ten digits of offset, a blank, five of generation, a
            // blank, then n or f and a two-byte line end. The letter is thus at 17, and f marks a
            // free object with nothing to check. An object already seen in a newer table keeps
            // that table's offset, because try_emplace does not overwrite.
            for (std::size_t i = 0; i < count; ++i, at += 20)
                if (pdf[at + 17] == 'n')
                    offsets.try_emplace(first + i, std::stoul(pdf.substr(at, 10)));
        }
        const std::size_t trailer = pdf.find("trailer", at);
        const std::size_t prev = pdf.find("/Prev ", trailer);
        // A /Prev beyond the end of this trailer's dictionary belongs to something later in the
        // file, so it does not count and the walk ends here.
        if (prev == std::string::npos || prev > pdf.find(">>", trailer))
            break;
        table = std::stoul(pdf.substr(prev + 6));
    }
    ASSERT_FALSE(offsets.empty());
    // An object begins with its number, a generation of 0 and the word obj. The six characters of
    // " 0 obj" come on top of the digits: for object 12 eight are compared, "12 0 obj".
    for (const auto& [object, offset] : offsets)
        EXPECT_EQ(std::to_string(object) + " 0 obj", pdf.substr(offset, std::to_string(object).size() + 6))
            << "object " << object;
}

// Every character drawn extracts as itself, those beyond the Basic Multilingual Plane too, and the
// file stays sound around the maps written anew.
TEST(PageProgramOracle, EveryDrawnCharacterExtracts)
{
    if (!test::CommandOutput("command -v pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    test::TempDir dir;
    // 𠮷 and 𩸽 each take two UTF-16 units, so a writer that maps glyphs to text one unit at a time
    // would lose them. They stand among common characters, which must keep their places.
    const RunResult run = RunRenderer(dir, "-q --paper A4 --dpi 72 --title '𠮷野家 A𩸽B 日' -o t.pdf");
    ASSERT_EQ(0, run.status) << run.errors;
    // The tool's error output is taken along, so that a complaint about the file shows in the
    // message when the test fails.
    const std::string text = test::CommandOutput("pdftotext '" + dir.File("t.pdf") + "' - 2>&1").value_or("");
    EXPECT_NE(std::string::npos, text.find("𠮷野家 A𩸽B 日")) << text;
    EXPECT_NE(std::string::npos, text.find("東経140°")) << text;
    ExpectCrossReferenceSound(dir.File("t.pdf"));
}

TEST(PageProgram, ThePageWithoutAPageProgramAndTheMapWithoutQt)
{
    // orvane-render itself loads no Qt: a map needs none.
    const auto needed = test::CommandOutput(std::string("readelf -d '") + ORVANE_RENDER_PATH + "'");
    ASSERT_TRUE(needed);
    EXPECT_EQ(std::string::npos, needed->find("Qt")) << *needed;
    // Shows that readelf did list libraries; otherwise an output without the word Qt would prove
    // nothing.
    EXPECT_NE(std::string::npos, needed->find("NEEDED")) << *needed;

    // A copy of orvane-render without its page program says what is missing, and writes nothing.
    test::TempDir dir;
    // Copied alone into an empty folder, so that the page program is not beside it.
    std::filesystem::copy_file(ORVANE_RENDER_PATH, dir.File("orvane-render"));
    const RunResult run = test::RunInFolder(dir, dir.File("orvane-render"), "--paper A4 -o p.pdf");
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.errors.find("orvane-render-page")) << run.errors;
    // The exit code alone would not show whether a file had been begun before the failure.
    EXPECT_FALSE(std::filesystem::exists(dir.File("p.pdf")));
}

// Qt takes its own options out of the arguments it is given; the page program gives it none of the
// user's, so that each is the page's title and the page goes where -o says.
TEST(PageProgram, QtsOwnOptionsAreWordsOfThePage)
{
    test::TempDir dir;
    // Some of these take the next argument as their value. Were Qt to read them, -o or the file's
    // name would vanish with them.
    for (const char* word : { "-plugin", "-session", "-platform", "-platformpluginpath", "-style", "-reverse",
                              "-qwindowgeometry", "-platformtheme", "-qwindowtitle", "-nograb" }) {
        SCOPED_TRACE(word);
        const RunResult run = RunRenderer(dir, std::string("-q --paper A4 --dpi 72 --title ") + word + " -o t.pdf");
        ASSERT_EQ(0, run.status) << run.errors;
        EXPECT_TRUE(std::filesystem::exists(dir.File("t.pdf")));
        // The default name for a page: its presence would mean that -o had been lost on the way.
        EXPECT_FALSE(std::filesystem::exists(dir.File("UserMap.pdf")));
        // This check is made where pdfinfo exists; the others need no poppler.
        if (const auto info = test::CommandOutput("pdfinfo '" + dir.File("t.pdf") + "' 2>/dev/null")) {
            EXPECT_NE(std::string::npos, info->find(std::string("Title:           ") + word + "\n")) << *info;
        }
        // Removed, so that the next word's run cannot pass on the file this one left.
        std::filesystem::remove(dir.File("t.pdf"));
    }
}

TEST(PageProgram, LookedForBesideTheProgramOrWhereInstalledNeverInTheCurrentFolder)
{
    // The order is the order of search: first the program's own folder, then lib/orvane next to
    // it, which serves an installation under any prefix.
    const std::vector<std::filesystem::path> beside = PageProgramPaths("/opt/orvane/bin");
    ASSERT_EQ(2u, beside.size());
    EXPECT_EQ("/opt/orvane/bin/orvane-render-page", beside[0]);
    EXPECT_EQ("/opt/orvane/bin/../lib/orvane/orvane-render-page", beside[1]);
    // Where the program's folder is not known, what remains must be absolute paths, since a
    // relative one would be looked up in whatever folder the user happens to stand in.
    const std::vector<std::filesystem::path> unknown = PageProgramPaths(std::nullopt);
    ASSERT_FALSE(unknown.empty());
    for (const std::filesystem::path& path : unknown)
        EXPECT_TRUE(path.is_absolute()) << path;

    // Run where /proc is hidden, from a folder that holds a program of that name: it is not run.
    if (!test::CommandOutput("unshare --mount --propagation private true 2>/dev/null"))
        GTEST_SKIP() << "this machine does not let the test make a mount namespace";
    test::TempDir dir;
    {
        std::ofstream fake(dir.File("orvane-render-page"));
        fake << "#!/bin/sh\ntouch ran\n";
    }
    std::filesystem::permissions(dir.File("orvane-render-page"), std::filesystem::perms::owner_all);
    // The program finds its own folder through /proc, so an empty file system mounted over it
    // makes the folder unknown. The mount is made in a private namespace and is gone when the
    // command ends.
    const RunResult run = test::RunInFolder(dir, "unshare",
                                            "--mount --propagation private sh -c 'mount -t tmpfs none /proc && \""
                                                + std::string(ORVANE_RENDER_PATH) + "\" --paper A4 -o p.pdf'");
    EXPECT_FALSE(std::filesystem::exists(dir.File("ran")));
    // On a machine with the program installed system-wide the run may rightly find it there and
    // succeed, so failure is expected only where it is absent.
    if (!std::filesystem::exists("/usr/lib/orvane/orvane-render-page")) {
        EXPECT_EQ(1, run.status);
        EXPECT_NE(std::string::npos, run.errors.find("cannot tell the folder it runs from")) << run.errors;
    }
}

// A page program that cannot be run is told as such, not as an errno's number.
TEST(PageProgram, APageProgramThatCannotBeRunIsSaidToBe)
{
    struct Case {
        const char* content;
        std::filesystem::perms mode;
        const char* says;
    };
    // The first may be executed but has neither a program's format nor a #! line; the second has
    // the #! line but no execute bit, which stops even root.
    const Case cases[] = {
        { "not a program\n", std::filesystem::perms::owner_all, "cannot be run: it is not a program" },
        { "#!/bin/sh\n", std::filesystem::perms::owner_read, "cannot be run: Permission denied" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        test::TempDir dir;
        std::filesystem::copy_file(ORVANE_RENDER_PATH, dir.File("orvane-render"));
        {
            // Closed at the end of the braces, since the system refuses to execute a file that is
            // still open for writing and the message would then be another one.
            std::ofstream page(dir.File("orvane-render-page"));
            page << c.content;
        }
        std::filesystem::permissions(dir.File("orvane-render-page"), c.mode);
        const RunResult run = test::RunInFolder(dir, dir.File("orvane-render"), "--paper A4 -o p.pdf");
        EXPECT_EQ(1, run.status);
        EXPECT_NE(std::string::npos, run.errors.find(c.says)) << run.errors;
        // The message must be the reason in words and not the general error text, エラー, with a
        // number.
        EXPECT_EQ(std::string::npos, run.errors.find("エラー")) << run.errors;
    }
}

// A page replaces a file only whole: not through a pipe or a device, and not by writing into a file
// whose folder takes no new file (as root, the run is made as the user nobody).
TEST(PageProgram, APageIsWrittenWholeOrNotAtAll)
{
    test::TempDir dir;
    // Nobody reads from this pipe, so merely opening it for writing would wait without end; the
    // program has to look at what kind of file it is first.
    ASSERT_EQ(0, ::mkfifo(dir.File("fifo.pdf").c_str(), 0600));
    const RunResult pipe = RunRenderer(dir, "-q --paper A4 --dpi 72 -o fifo.pdf");
    EXPECT_EQ(1, pipe.status);
    EXPECT_NE(std::string::npos, pipe.errors.find("通常のファイルではありません")) << pipe.errors;

    const std::string folder = dir.File("shut");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    const std::string page = folder + "/p.pdf";
    // Known contents, to be found unchanged when the run has failed.
    test::WriteBytes(page, std::vector<std::uint8_t> { 'o', 'l', 'd' });
    std::string asUser;
    // Root may write into a folder whatever its mode, so as root the run has to take on another
    // user, 65534. The temporary folder is opened so that this user can pass through, and the page
    // is given to it: overwriting the old file in place would then succeed, and what is refused is
    // making a new one beside it.
    if (::geteuid() == 0) {
        if (!test::CommandOutput("command -v setpriv"))
            GTEST_SKIP() << "setpriv (util-linux) is needed to run as another user";
        ASSERT_EQ(0, ::chmod(dir.Path().c_str(), 0755));
        ASSERT_EQ(0, ::chown(page.c_str(), 65534, 65534));
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    } else {
        // For an ordinary user it is enough to take the write permission from the folder; the file
        // itself stays writable.
        ASSERT_EQ(0, ::chmod(folder.c_str(), 0555));
    }
    const RunResult run = test::RunInFolder(
        dir, "sh", "-c '" + asUser + "\"" + ORVANE_RENDER_PATH + "\" -q --paper A4 --dpi 72 -o shut/p.pdf'");
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.errors.find("アクセスが拒否されました")) << run.errors;
    // Neither emptied nor partly overwritten: the old page is whole.
    EXPECT_EQ((std::vector<std::uint8_t> { 'o', 'l', 'd' }), test::ReadBytes(page));
}

// Credits too long for the page are shortened to fit its width, with a warning, a long title is
// set to fit (page_title_test.cpp), and a title's line breaks are drawn as spaces: nothing runs
// off the paper, nothing is lost unsaid.
TEST(PageProgram, LongTextsAreShortenedToThePageWithAWarning)
{
    test::TempDir dir;
    const std::optional<std::string> grid = test::SharedDataFile("JapanMap.dat");
    if (!grid)
        GTEST_SKIP() << "no sample grid";
    // Without a source of its own a grid is cited by its file's name, so a long name makes long
    // credits. With .dat it has 204 characters, within the 255 that Linux file systems usually
    // allow.
    const std::string longName = std::string(200, 'g') + ".dat";
    // A link gives the sample grid the long name without copying its data.
    std::filesystem::create_symlink(*grid, dir / longName);
    std::string longTitle;
    for (int i = 0; i < 12; ++i)
        longTitle += "長い題名";
    // Without -q here, since the warnings are what is being tested. The title has 48 characters;
    // it must be made to fit without a word about it, while shortened credits lose text and must
    // be reported.
    const RunResult run =
        RunRenderer(dir, "--grid " + longName + " --paper B5 --dpi 72 --title '" + longTitle + "' -o p.png");
    ASSERT_EQ(0, run.status) << run.errors;
    EXPECT_EQ(std::string::npos, run.errors.find("title")) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find("the credits are too long for the page's width")) << run.errors;
    // Within the right margin, every pixel is paper.
    PageOptions options;
    options.paper = Paper::kB5;
    options.dpi = 72;
    const PageLayout layout = LayOutPage(options);
    const test::RgbImage page = test::DecodeRgb(test::ReadBytes(dir.File("p.png")));
    ASSERT_EQ(layout.width, page.width);
    // Two pixels less than the margin leave room for rounding and for a soft edge at its border.
    const int margin = static_cast<int>(kPageMarginMm * layout.pixelsPerMm) - 2;
    for (int y = 0; y < page.height; ++y)
        for (int x = page.width - margin; x < page.width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(255, page.rgb[(std::size_t(y) * page.width + x) * 3 + c]) << x << ", " << y;

    // The shell's printf puts a real line break into the title. The run succeeds with a warning,
    // and the two words come out with a space between them.
    const RunResult lines = RunRenderer(dir, "--paper A4 --dpi 72 --title \"$(printf 'North\\nSouth')\" -o t.pdf");
    ASSERT_EQ(0, lines.status) << lines.errors;
    EXPECT_NE(std::string::npos, lines.errors.find("--title is one line")) << lines.errors;
    if (const auto text = test::CommandOutput("pdftotext '" + dir.File("t.pdf") + "' - 2>/dev/null")) {
        EXPECT_NE(std::string::npos, text->find("North South")) << *text;
    }
}

// South of the equator the scale bar says so, as the graticule does.
TEST(PageProgram, TheScaleBarNamesASouthernLatitude)
{
    if (!test::CommandOutput("command -v pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    test::TempDir dir;
    // The same distance from the equator as the default, so the length of the bar is that of the
    // northern one and the wording is what differs.
    const RunResult run = RunRenderer(dir, "-q --paper A4 --dpi 72 --scale-bar-latitude -35.6 -o s.pdf");
    ASSERT_EQ(0, run.status) << run.errors;
    const std::string text = test::CommandOutput("pdftotext '" + dir.File("s.pdf") + "' -").value_or("");
    EXPECT_NE(std::string::npos, text.find("(南緯35.6°において)")) << text;
    // A minus sign after the word for north would be the sign of a latitude printed without regard
    // to its hemisphere.
    EXPECT_EQ(std::string::npos, text.find("北緯-")) << text;
}

TEST(PageProgram, EachWarningOnce)
{
    test::TempDir dir;
    // A colour for a coast that is turned off: one cause, for which one warning is due.
    const RunResult run = RunRenderer(dir, "--paper A4 --dpi 72 --no-coastline --coastline-colour red -o p.png");
    ASSERT_EQ(0, run.status) << run.errors;
    const std::string warning = "--coastline-colour has no effect without --coastline";
    const std::size_t first = run.errors.find(warning);
    ASSERT_NE(std::string::npos, first) << run.errors;
    // Searches again from just after the first find, so a second copy anywhere later in the output
    // fails the test.
    EXPECT_EQ(std::string::npos, run.errors.find(warning, first + 1)) << run.errors;
}

} // namespace
} // namespace orvane

// The tests paint text with QPainter in this process, which needs a QGuiApplication, so the
// program has a main of its own in place of GoogleTest's.
int main(int argc, char** argv)
{
    // Must come before the application is made, since its constructor chooses the platform.
    // Offscreen needs no display, so the tests also run on a machine without one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
