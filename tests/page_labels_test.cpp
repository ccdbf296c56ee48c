// Names on pages and on maps at print size: every label's anchor where PROJ puts its place, no two
// labels, symbols, the frame or the page's other parts touching (from the layout, and from the
// drawn pixels), the PDF's names found by pdftotext, and orvane-render's options (label "oracle"
// for the runs of PROJ and poppler).
#include "grid/map_geometry.h"
#include "labels/label_candidates.h"
#include "map/world_file.h"
#include "page/map_labels.h"
#include "page/page.h"
#include "page/page_labels.h"
#include "page_test_support.h"
#include "render_options.h"
#include "test_support.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace orvane {
namespace {

// Only the paper and resolution are set and the other options keep their defaults. Callers that
// need landscape or another label rank change the returned copy.
PageOptions OnPaper(Paper paper, int dpi = 300)
{
    PageOptions options;
    options.paper = paper;
    options.dpi = dpi;
    return options;
}

// Mercator metres of longitudes and latitudes by PROJ's own program.
std::optional<std::vector<std::pair<double, double>>> ProjMercator(const std::vector<projection::LonLat>& points)
{
    // The folder and the points file in it go when dir leaves scope, so all the reading of PROJ's
    // answer happens inside this function.
    test::TempDir dir;
    {
        // The braces end the stream's life before proj is run: closing it flushes the last points,
        // which proj could otherwise miss.
        std::ofstream input(dir.File("points.txt"));
        // The default of 6 significant digits would write 139.123456 as 139.123, an error of up to
        // 0.0005 degrees or some 56 metres. Twelve digits keep the input's rounding far below what
        // the tests measure.
        input.precision(12);
        for (const projection::LonLat& p : points)
            input << p.lon << ' ' << p.lat << '\n';
    }
    // proj reads longitude then latitude on each line and answers with one line of easting and
    // northing. The plain radius makes it Mercator on a sphere, and %.6f prints metres to the
    // micrometre.
    const auto output = test::CommandOutput("proj -f %.6f +proj=merc +R=6378137 < '" + dir.File("points.txt") + "'");
    if (!output)
        return std::nullopt;
    std::istringstream lines(*output);
    // Sized from the points beforehand, so pair i of the answer belongs to point i.
    std::vector<std::pair<double, double>> metres(points.size());
    for (auto& [x, y] : metres)
        lines >> x >> y;
    // The stream fails when there are fewer than two numbers for each point, or when proj prints
    // an asterisk for a point it can't project. Either gives nullopt for the whole list, not a
    // partly filled one.
    return lines ? std::optional(metres) : std::nullopt;
}

using test::Placement;
using test::PlacementOfWorldFile;

std::vector<LabelBox> BoxesOf(const LabelLayout& labels)
{
    // A symbol's box follows its label's, so an index here is not an index into labels.labels: if
    // the first label has a symbol, the second label's box is at 2. The overlap test thereby also
    // compares a label with its own symbol.
    std::vector<LabelBox> boxes;
    for (const PlacedLabel& label : labels.labels) {
        boxes.push_back(label.box);
        if (label.symbolBox)
            boxes.push_back(*label.symbolBox);
    }
    return boxes;
}

// label.place is an index into the built-in places, so this holds only for layouts made from that
// list.
const Place& PlaceOf(const PlacedLabel& label) { return BuiltInPlaces().places[label.place]; }

// Takes the expected position from outside the engine: the place's longitude and latitude go
// through proj to metres, through the world file's placement to grid cells, and through the layout
// to page pixels. Two paper sizes check that the last step follows the size of the map.
TEST(PageLabelsOracle, EveryAnchorWithinHalfAPixelOfWherePROJPutsItsPlace)
{
    if (!test::CommandOutput("command -v proj"))
        GTEST_SKIP() << "proj (proj-bin) is not installed";
    const Placement placement = PlacementOfWorldFile();
    for (const Paper paper : { Paper::kA4, Paper::kA2 }) {
        SCOPED_TRACE(PaperName(paper));
        const PageLayout layout = LayOutPage(OnPaper(paper));
        const auto labels = PlacePageLabels(layout);
        ASSERT_TRUE(labels);
        // The loop below would pass on an empty layout, so a fair number of names is demanded
        // first.
        ASSERT_GT(labels->labels.size(), 40u);
        std::vector<projection::LonLat> points;
        // Collected in the order of the labels, since metres[i] is later matched with labels[i].
        for (const PlacedLabel& label : labels->labels)
            points.push_back(PlaceOf(label).point);
        const auto metres = ProjMercator(points);
        ASSERT_TRUE(metres);
        // Page pixels for one grid cell: a map drawn twice as many pixels wide as the grid has
        // cells gives 2. The cast keeps the division from being cut to a whole number.
        const double cellsToPageX = layout.mapWidth / double(kGridWidth);
        const double cellsToPageY = layout.mapHeight / double(kGridHeight);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const PlacedLabel& label = labels->labels[i];
            SCOPED_TRACE(PlaceOf(label).name);
            // Metres from the map's left edge, then cells, then pixels. With cells of 1000 m and 2
            // pixels a cell, a place 5000 m from the edge is 5 cells in and so 10 pixels right of
            // mapX.
            const double x = layout.mapX + ((*metres)[i].first - placement.left) / placement.cellWidth * cellsToPageX;
            // Northings grow upwards and page y grows downwards, so this relies on cellHeight
            // being negative, as in the world file of a north-up image: a place south of the top
            // then divides to a positive number of cells.
            const double y = layout.mapY + ((*metres)[i].second - placement.top) / placement.cellHeight * cellsToPageY;
            EXPECT_NEAR(x, label.anchor.x, 0.5);
            EXPECT_NEAR(y, label.anchor.y, 0.5);
            if (label.symbolBox) { // the dot or triangle is drawn about the anchor
                EXPECT_NEAR(x, label.symbolBox->centre.x, 0.5);
                EXPECT_NEAR(y, label.symbolBox->centre.y, 0.5);
            }
            if (label.style.placement == LabelPlacement::kArea) { // an area's label about its centre
                EXPECT_NEAR(x, label.box.centre.x, 0.5);
                EXPECT_NEAR(y, label.box.centre.y, 0.5);
            }
        }
    }
}

// The darkness-weighted middle of what is drawn in `box` of `image`, whose pixel i spans i..i+1.
std::optional<LabelPoint> InkCentre(const QImage& image, const LabelRect& box)
{
    // Each pixel weighs 255 less its grey, so white counts for nothing and black for 255; the box
    // must therefore stand on a white ground. Two black pixels at px 10 and 11 give (10.5 + 11.5)
    // / 2 = 11. A box without ink gives nullopt instead of a division by zero.
    double sum = 0, x = 0, y = 0;
    // Rounded outwards so that pixels partly covered by the box count: from 10.3 to 14.2 the
    // pixels 10 to 14 are read. The box has to lie within the image.
    for (int py = static_cast<int>(std::floor(box.y)); py < static_cast<int>(std::ceil(box.Bottom())); ++py)
        for (int px = static_cast<int>(std::floor(box.x)); px < static_cast<int>(std::ceil(box.Right())); ++px) {
            const double dark = 255.0 - qGray(image.pixel(px, py));
            sum += dark;
            x += dark * (px + 0.5);
            y += dark * (py + 0.5);
        }
    return sum > 0 ? std::optional(LabelPoint { x / sum, y / sum }) : std::nullopt;
}

// Goes one step further than the anchors' test: it measures the ink of the painted symbols, so a
// drawing offset from a right layout is caught as well.
TEST(PageLabelsOracle, DrawnSymbolsStandWherePROJPutsTheirPlaces)
{
    if (!test::CommandOutput("command -v proj"))
        GTEST_SKIP() << "proj (proj-bin) is not installed";
    const PageLayout layout = LayOutPage(OnPaper(Paper::kA4));
    const auto labels = PlacePageLabels(layout);
    ASSERT_TRUE(labels);
    QImage page(layout.width, layout.height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and InkCentre needs white wherever nothing is drawn.
    page.fill(Qt::white);
    {
        // The painter ends with this block, before the image's pixels are read.
        QPainter painter(&page);
        PaintLabels(painter, *labels);
    }
    std::vector<const PlacedLabel*> marked;
    std::vector<projection::LonLat> points;
    for (const PlacedLabel& label : labels->labels)
        if (label.symbolBox) {
            // The pointers reach into labels->labels, which must not change while marked is in
            // use. Both lists grow together, so marked[i] and points[i] are the same place.
            marked.push_back(&label);
            points.push_back(PlaceOf(label).point);
        }
    ASSERT_GT(marked.size(), 25u);
    const auto metres = ProjMercator(points);
    ASSERT_TRUE(metres);
    const Placement placement = PlacementOfWorldFile();
    for (std::size_t i = 0; i < marked.size(); ++i) {
        SCOPED_TRACE(PlaceOf(*marked[i]).name);
        const double x = layout.mapX
            + ((*metres)[i].first - placement.left) / placement.cellWidth * layout.mapWidth / double(kGridWidth);
        const double y = layout.mapY
            + ((*metres)[i].second - placement.top) / placement.cellHeight * layout.mapHeight / double(kGridHeight);
        // Only the symbol's own bounds are searched. Ink from a neighbouring name inside them
        // would pull the centre away, so this leans on the layout keeping the boxes apart.
        const auto centre = InkCentre(page, marked[i]->symbolBox->Bounds());
        ASSERT_TRUE(centre);
        EXPECT_NEAR(x, centre->x, 0.5);
        EXPECT_NEAR(y, centre->y, 0.5);
    }
}

// The layout's advances, read from the font's tables, are those Qt sets the labels with, but for
// the 64th of a pixel a letter that Qt's font engine rounds them to.
TEST(PageLabels, TheMeasuredAdvancesAreQtsOwn)
{
    const QtLabelMeasure measure;
    for (const bool bold : { false, true })
        for (const int pixels : { 9, 13, 24, 41 }) {
            const QFontMetricsF metrics(LabelFont(pixels, bold));
            for (const Place& place : BuiltInPlaces().places) {
                SCOPED_TRACE(place.name + " " + std::to_string(pixels));
                // The tolerance grows with the name: three letters may differ by 3/64, about 0.047
                // of a pixel, and the four digits below by 4/64, or 0.0625.
                EXPECT_NEAR(metrics.horizontalAdvance(QString::fromStdString(place.name)),
                            measure.Advance(place.name, pixels, bold), LettersOf(place.name).size() / 64.0);
            }
            EXPECT_NEAR(metrics.horizontalAdvance(QStringLiteral("3776")), measure.Advance("3776", pixels, bold),
                        4 / 64.0);
        }
}

TEST(PageLabels, NoTwoLabelsTouchNorTheFrameNorTheOtherParts)
{
    struct Case {
        const char* what;
        PageOptions options;
    };
    PageOptions landscape = OnPaper(Paper::kA3, 150);
    landscape.landscape = true;
    PageOptions rank5 = OnPaper(Paper::kA4);
    rank5.labelRank = 5;
    const Case cases[] = {
        { "A4", OnPaper(Paper::kA4) }, { "A2", OnPaper(Paper::kA2) },   { "B5 at 72 dpi", OnPaper(Paper::kB5, 72) },
        { "A3 landscape", landscape }, { "A4 with every rank", rank5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PageLayout layout = LayOutPage(c.options);
        const auto labels = PlacePageLabels(layout);
        ASSERT_TRUE(labels);
        const std::vector<LabelBox> boxes = BoxesOf(*labels);
        // Starting j after i compares each pair once. ASSERT ends the test at the first overlap,
        // so one bad layout doesn't print hundreds of pairs.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                ASSERT_FALSE(Overlap(boxes[i], boxes[j])) << i << " and " << j;
        // Inside the map, clear of its frame's line (drawn outside the map's pixels), and so of
        // the title, the legend, the scale bar and the credits around it.
        const PageRect map = layout.Map();
        for (const LabelBox& box : boxes) {
            // The upright rectangle around the box, which may itself be turned: if this is inside
            // the map, so are the box's corners.
            const LabelRect bounds = box.Bounds();
            EXPECT_GT(bounds.x, map.x);
            EXPECT_GT(bounds.y, map.y);
            EXPECT_LT(bounds.Right(), map.Right());
            EXPECT_LT(bounds.Bottom(), map.Bottom());
            // The page's parts are plain rectangles and are turned into label boxes so that the
            // same Overlap serves for turned names too.
            for (const PageRect& part : { layout.title, layout.legend, layout.scaleBar, layout.credits })
                EXPECT_FALSE(Overlap(box, LabelBox::Around({ part.x, part.y, part.width, part.height })));
        }
        // Every place considered is either placed or listed as left out, so none can vanish
        // without being counted.
        EXPECT_EQ(labels->Considered(), labels->labels.size() + labels->leftOut.size());
    }
}

TEST(PageLabels, LargerPagesNameMore)
{
    std::size_t last = 0;
    // The papers must stay in order from small to large, since each count is compared with the one
    // before. An equal count passes.
    for (const Paper paper : { Paper::kB5, Paper::kA4, Paper::kA3, Paper::kA2 }) {
        SCOPED_TRACE(PaperName(paper));
        const auto labels = PlacePageLabels(LayOutPage(OnPaper(paper, 150)));
        ASSERT_TRUE(labels);
        EXPECT_GE(labels->labels.size(), last);
        last = labels->labels.size();
    }
    EXPECT_EQ(2, PageLabelRank(LayOutPage(OnPaper(Paper::kA4))));
    EXPECT_GT(PageLabelRank(LayOutPage(OnPaper(Paper::kA2))), 2);
}

// Every pixel a label paints, its halo over a grey ground included, lies in the box
// the layout gave it (or its symbol's), grown by the pixel that antialiasing may touch: with the
// boxes apart, what is drawn is apart.
TEST(PageLabels, WhatIsDrawnStaysInsideTheLayoutsBoxes)
{
    const PageLayout layout = LayOutPage(OnPaper(Paper::kA4));
    const auto labels = PlacePageLabels(layout);
    ASSERT_TRUE(labels);
    const QRgb ground = qRgb(128, 128, 128);
    for (const PlacedLabel& label : labels->labels) {
        SCOPED_TRACE(PlaceOf(label).name);
        // A layout of this one label, so that ink outside the boxes can't be another label's and
        // the trace names the one at fault.
        LabelLayout alone;
        alone.labels.push_back(label);
        LabelRect bounds = label.box.Bounds();
        // Eight pixels are left free before the box and about fifteen after it, where stray ink
        // can show. With x 100.6 and width 50.5, left is 92 and the image is 74 wide, reaching 166
        // where the box ends at 151.1.
        const int left = static_cast<int>(std::floor(bounds.x)) - 8;
        const int top = static_cast<int>(std::floor(bounds.y)) - 8;
        QImage image(static_cast<int>(bounds.width) + 24, static_cast<int>(bounds.height) + 24, QImage::Format_RGB32);
        image.fill(ground);
        // The halos go into the image first and the letters over them. Both calls need the same
        // shift by left and top, here as a transform and below on the painter, or halo and letter
        // would part.
        BakeHalos(image, alone, QTransform::fromTranslate(-left, -top));
        {
            QPainter painter(&image);
            painter.translate(-left, -top);
            PaintLabels(painter, alone);
        }
        int inked = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // RGB32 pixels read back with full alpha, as qRgb makes them, so an untouched
                // pixel equals ground exactly.
                if (image.pixel(x, y) == ground)
                    continue;
                ++inked;
                // Each corner of the pixel within a pixel of a box.
                const LabelPoint centre { left + x + 0.5, top + y + 0.5 };
                // The image's coordinates are moved back to the page's to compare with the boxes:
                // pixel 10 with left 92 has its centre at 102.5.
                const bool inBox = label.box.Grown(1.0).Contains(centre)
                    || (label.symbolBox && label.symbolBox->Grown(1.0).Contains(centre));
                outside += !inBox;
            }
        EXPECT_GT(inked, 20);
        EXPECT_EQ(0, outside);
    }
}

TEST(PageLabels, ThePageWithoutNamesIsThePageAsItWas)
{
    // A white map: what the names paint shows, and nothing else may differ but the credits.
    const PageOptions options = OnPaper(Paper::kA4, 150);
    const PageLayout layout = LayOutPage(options);
    PageContent content;
    content.map = QImage(layout.mapWidth, layout.mapHeight, QImage::Format_RGB32);
    content.map.fill(Qt::white);
    content.settings.landSingleColour = content.settings.seaSingleColour = true;
    // Both pages are painted with the same layout and options, so any difference between them
    // comes from the content alone.
    const auto paint = [&](const PageContent& c) {
        QImage page(layout.width, layout.height, QImage::Format_RGB32);
        QPainter painter(&page);
        PaintPage(painter, layout, options, c);
        return page;
    };
    const QImage without = paint(content);
    // The copy shares its pixels with content until it is painted on; Qt then gives it its own,
    // and content's map stays white.
    PageContent named = content;
    NamePlaces(named, layout); // the halos painted into its map, the rest over it
    const QImage with = paint(named);
    ASSERT_TRUE(named.labels);
    int changed = 0, strays = 0;
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) {
            if (with.pixel(x, y) == without.pixel(x, y))
                continue;
            ++changed;
            const LabelPoint centre { x + 0.5, y + 0.5 };
            // The credits are allowed to differ because a page with names also credits their
            // source.
            const bool credits = layout.credits.x <= centre.x && centre.x <= layout.credits.Right()
                && layout.credits.y <= centre.y && centre.y <= layout.credits.Bottom();
            bool inLabel = credits;
            for (const LabelBox& box : BoxesOf(*named.labels))
                inLabel = inLabel || box.Grown(1.0).Contains(centre);
            strays += !inLabel;
        }
    // Without this the test would pass if no name had been drawn, as there would be no strays
    // either.
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(0, strays);
}

// ---- orvane-render ---------------------------------------------------------------------------

RenderOptions Parse(std::vector<std::string_view> args) { return ParseRenderOptions(args); }

// On a page names are drawn unless refused and the options are read into page; on a map at print
// size they must be asked for and are read into the options themselves. Options without effect
// give a warning, and impossible or contradictory ones throw UsageError.
TEST(LabelOptions, ReadWarnedAndRefused)
{
    EXPECT_TRUE(Parse({ "--paper", "A4" }).page->labels);
    EXPECT_FALSE(Parse({ "--paper", "A4", "--no-labels" }).page->labels);
    EXPECT_EQ(std::optional(4), Parse({ "--paper", "A4", "--label-rank", "4" }).page->labelRank);
    const RenderOptions map = Parse({ "--scale", "3", "--labels", "--label-rank", "3" });
    EXPECT_TRUE(map.labels);
    EXPECT_EQ(std::optional(3), map.labelRank);
    // Asking for names is what hands a print-size map to the page program: the same scale without
    // them, on the next line, is not.
    EXPECT_TRUE(map.DrawnByPageProgram());
    EXPECT_FALSE(Parse({ "--scale", "3" }).DrawnByPageProgram());
    EXPECT_TRUE(Parse({ "--paper", "A4", "--labels", "-v" }).verbose);

    struct Warned {
        std::vector<std::string_view> args;
        const char* says;
    };
    const Warned warned[] = {
        { { "--no-labels" }, "--no-labels has no effect without --paper" },
        { { "--labels" }, "--labels has no effect without --scale 2 to 8" },
        { { "--full-size", "--labels" }, "--labels has no effect without --scale 2 to 8" },
        { { "--label-rank", "3" }, "--label-rank has no effect without names" },
        { { "--paper", "A4", "--no-labels", "--label-rank", "3" }, "--label-rank has no effect without names" },
    };
    for (const Warned& c : warned) {
        SCOPED_TRACE(c.says);
        const auto warnings = Parse(c.args).warnings;
        // Exactly one: the last case, for example, must warn of the rank alone and not of
        // --no-labels, which does have effect with --paper.
        ASSERT_EQ(1u, warnings.size());
        EXPECT_NE(std::string::npos, warnings[0].find(c.says)) << warnings[0];
    }
    EXPECT_TRUE(Parse({ "--scale", "2", "--labels", "--label-rank", "5" }).warnings.empty());

    // Ranks 0 and 6 fall outside the range, in which 5 was accepted just above; 2.5 is no whole
    // number; and the last case asks for names and refuses them at once.
    for (const auto& args : { std::vector<std::string_view> { "--paper", "A4", "--label-rank", "0" },
                              std::vector<std::string_view> { "--paper", "A4", "--label-rank", "6" },
                              std::vector<std::string_view> { "--paper", "A4", "--label-rank", "2.5" },
                              std::vector<std::string_view> { "--paper", "A4", "--labels", "--no-labels" } }) {
        try {
            (void)Parse(args);
            // Reached only when Parse returns normally, so an accepted option is a failure.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            // The shared beginning of --labels and --label-rank, so one check serves all four
            // cases.
            EXPECT_TRUE(std::string(error.what()).find("--label") != std::string::npos) << error.what();
        }
    }
}

std::string GridOption()
{
    // Without the shared file the result is empty and the program runs without --grid. The
    // trailing space lets callers append their options directly.
    const std::optional<std::string> grid = test::SharedDataFile("JapanMap.dat");
    return grid ? "--grid '" + *grid + "' " : "";
}

TEST(LabelProgramOracle, ThePdfPagesNamesAreFoundByPdftotext)
{
    if (!test::CommandOutput("command -v pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    test::TempDir dir;
    // The output name is relative and lands in dir, where dir.File finds it. -v is needed for the
    // counts of names checked below.
    const auto run = test::RunInFolder(dir, ORVANE_RENDER_PATH,
                                       GridOption() + "-v --paper A4 --land gradient --hillshade -o named.pdf");
    ASSERT_EQ(0, run.status) << run.errors;
    // --verbose says how many found room and how many did not.
    EXPECT_NE(std::string::npos, run.errors.find("names: ")) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find(" left out for want of room")) << run.errors;
    // The final dash sends the text to standard output. If pdftotext fails, the empty text makes
    // the searches below fail with a message.
    const std::string text = test::CommandOutput("pdftotext '" + dir.File("named.pdf") + "' -").value_or("");
    // The seas and a country spaced, a strait in a row, a strait turned and trenches written top to
    // bottom: each found whole.
    for (const char* name : { "日本海", "太平洋", "オホーツク海", "東シナ海", "富士山", "札幌", "東京", "那覇",
                              "大韓民国", "津軽海峡", "対馬海峡", "日本海溝", "伊豆・小笠原海溝" })
        EXPECT_NE(std::string::npos, text.find(name)) << name << " in:\n" << text;
    // Each once: the letters of a name are read as one word, not again as letters apart.
    for (const char* name : { "日本海溝", "日高山脈" })
        EXPECT_EQ(text.find(name), text.rfind(name)) << name;
    // Names are set with space between their letters, which a reader of the PDF could take for
    // word breaks.
    EXPECT_EQ(std::string::npos, text.find("日 本")) << text;
    EXPECT_NE(std::string::npos, text.find("国土地理院")) << text; // the names' credit

    ASSERT_EQ(
        0, test::RunInFolder(dir, ORVANE_RENDER_PATH, GridOption() + "-q --paper A4 --no-labels -o bare.pdf").status);
    // The counterpart without names: it shows that the words found above come from the labels and
    // their credit, not from another part of the page.
    const std::string bare = test::CommandOutput("pdftotext '" + dir.File("bare.pdf") + "' -").value_or("");
    for (const char* name : { "日本海", "札幌", "国土地理院" })
        EXPECT_EQ(std::string::npos, bare.find(name)) << name;
}

TEST(LabelProgram, TheMapAtPrintSizeWithNames)
{
    test::TempDir dir;
    // Shared by both runs, so that --labels is the only difference between the two images.
    const std::string map = GridOption() + "-q --scale 2 --land gradient --borders --world-file ";
    ASSERT_EQ(0, test::RunInFolder(dir, ORVANE_RENDER_PATH, map + "-o plain.png").status);
    const auto run = test::RunInFolder(dir, ORVANE_RENDER_PATH, map + "--labels -o named.png");
    ASSERT_EQ(0, run.status) << run.errors;
    // With -q a successful run has nothing to say, so even a warning fails here.
    EXPECT_EQ("", run.errors);
    const QImage plain(QString::fromStdString(dir.File("plain.png")));
    const QImage named(QString::fromStdString(dir.File("named.png")));
    ASSERT_EQ(QSize(1920, 1940), named.size());
    ASSERT_EQ(plain.size(), named.size());
    // The same world files, and the map's pixels but where the names are.
    EXPECT_EQ(test::ReadBytes(dir.File("plain.pgw")), test::ReadBytes(dir.File("named.pgw")));
    // The layout is worked out again in this process to learn where the names belong. Its scale of
    // 2 and absent rank must match the options given to the program, or the boxes would not fit
    // the image.
    const LabelLayout labels = PlacePrintMapLabels(2, std::nullopt);
    const std::vector<LabelBox> boxes = BoxesOf(labels);
    ASSERT_GT(labels.labels.size(), 40u);
    int changed = 0, strays = 0;
    for (int y = 0; y < named.height(); ++y)
        for (int x = 0; x < named.width(); ++x) {
            if (named.pixel(x, y) == plain.pixel(x, y))
                continue;
            ++changed;
            const LabelPoint centre { x + 0.5, y + 0.5 };
            // Adds 1 for a changed pixel that no box holds. The pixel of growth allows for
            // antialiased edges.
            strays += std::ranges::none_of(boxes, [&](const LabelBox& box) { return box.Grown(1.0).Contains(centre); });
        }
    EXPECT_GT(changed, 5000);
    EXPECT_EQ(0, strays);
}

} // namespace
} // namespace orvane

// The tests need a main of their own because fonts and text drawing require a QGuiApplication that
// lives until the last test is done.
int main(int argc, char** argv)
{
    // Has to be set before the application is constructed, which is when Qt picks its platform.
    // Offscreen lets the tests run on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
