// A page a reader can use: the legend's bars ticked where their heights are, the type a size apart
// from title to credits, graticule labels with room on every paper, the scale as a ratio, the
// print palettes telling Japan's heights and depths apart on the page as drawn, and credits that
// cite the data (against poppler's pdftotext and PROJ's geod).
#include "grid/grid_file.h"
#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "map/print_palettes.h"
#include "page/page.h"
#include "page/page_legend.h"
#include "page/page_title.h"
#include "page_test_support.h"
#include "test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

namespace orvane {
namespace {

test::RunResult Render(const test::TempDir& dir, const std::string& args)
{
    return test::RunInFolder(dir, ORVANE_RENDER_PATH, args);
}

bool HavePoppler() { return test::CommandOutput("command -v pdftotext").has_value(); }

using test::Word;
using test::WordsOf;

const Word* Find(const std::vector<Word>& words, const std::string& text)
{
    for (const Word& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

struct Lab {
    double l, a, b;
};

// CIE L*a*b* (D65) of an sRGB colour.
Lab LabOf(QRgb rgb)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(qRed(rgb)), g = linear(qGreen(rgb)), b = linear(qBlue(rgb));
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return { 116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z)) };
}

double DeltaE(QRgb p, QRgb q)
{
    const Lab a = LabOf(p), b = LabOf(q);
    return std::hypot(a.l - b.l, a.a - b.a, a.b - b.b);
}

// ---- the legend's bars ------------------------------------------------------------------------

// Below each bar its ticks are found in the drawn pixels, not taken from the layout: each where its
// height lies along the bar (the print palettes give each layer the same share, the window's are
// linear in metres), and the bar just past it in the palette's colour for that height.
TEST(PageLegend, TheBarsColourAtEachTickIsThePalettesAtThatHeight)
{
    PaletteEntries designed {};
    for (std::size_t i = 0; i < designed.size(); ++i)
        designed[i] = qRgb(static_cast<int>(i), 255 - static_cast<int>(i), 128);
    struct Case {
        const char* name;
        HeightPalette land, sea;
        std::vector<std::pair<int, double>> landTicks, seaTicks; // metres, share of the bar
    };
    const auto linear = [](std::initializer_list<int> metres, double top) {
        std::vector<std::pair<int, double>> ticks;
        for (const int m : metres)
            ticks.emplace_back(m, m / top);
        return ticks;
    };
    const auto layers = [](std::initializer_list<int> metres) {
        std::vector<std::pair<int, double>> ticks;
        for (const int m : metres)
            ticks.emplace_back(m, double(ticks.size()) / metres.size()); // a layer a tick
        return ticks;
    };
    const Case cases[] = {
        { "print palettes", PrintPaletteHeights(PaletteKind::kLand), PrintPaletteHeights(PaletteKind::kSea),
          layers({ 0, 200, 500, 1000, 2000, 3000 }), layers({ 0, 200, 1000, 2000, 4000, 6000, 8000 }) },
        { "the window's palettes", HeightPaletteOfEntries(designed, PaletteKind::kLand),
          HeightPaletteOfEntries(designed, PaletteKind::kSea), linear({ 0, 200, 500, 1000, 2000, 3000 }, 4096),
          linear({ 0, 200, 1000, 2000, 4000, 6000, 8000 }, 8192) },
    };
    PageOptions options;
    const PageLayout layout = LayOutPage(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageContent content;
        content.map = QImage(layout.mapWidth, layout.mapHeight, QImage::Format_RGB32);
        content.map.fill(Qt::white);
        content.settings.landSingleColour = content.settings.seaSingleColour = false;
        content.landPalette = c.land;
        content.seaPalette = c.sea;
        QImage page(layout.width, layout.height, QImage::Format_RGB32);
        {
            QPainter painter(&page);
            PaintPage(painter, layout, options, content);
        }
        const std::vector<LegendBar> bars = LegendBars(layout, content);
        ASSERT_EQ(2u, bars.size());
        for (std::size_t b = 0; b < bars.size(); ++b) {
            SCOPED_TRACE(b == 0 ? "land" : "sea");
            const QRectF& bar = bars[b].bar;
            const HeightPalette& palette = b == 0 ? c.land : c.sea;
            const auto& expected = b == 0 ? c.landTicks : c.seaTicks;
            // The ticks: dark runs in the row a little below the bar.
            const int row = static_cast<int>(bar.bottom() + 0.15 * layout.textHeight);
            std::vector<double> found;
            for (int x = static_cast<int>(bar.left()) - 2; x <= static_cast<int>(bar.right()) + 2; ++x) {
                double dark = 0, weighted = 0;
                for (; qGray(page.pixel(x, row)) < 160; ++x) {
                    dark += 255 - qGray(page.pixel(x, row));
                    weighted += (255 - qGray(page.pixel(x, row))) * (x + 0.5);
                }
                if (dark > 0)
                    found.push_back(weighted / dark);
            }
            ASSERT_EQ(expected.size(), found.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const auto [metres, share] = expected[i];
                SCOPED_TRACE(std::to_string(metres) + " m");
                EXPECT_NEAR(bar.left() + share * bar.width(), found[i], 1.0);
                const QRgb drawn = page.pixel(static_cast<int>(found[i]) + 3, static_cast<int>(bar.center().y()));
                const QRgb wanted = ColourAtMetres(palette, metres) | 0xFF000000u;
                EXPECT_LE(std::abs(qRed(drawn) - qRed(wanted)), 2);
                EXPECT_LE(std::abs(qGreen(drawn) - qGreen(wanted)), 2);
                EXPECT_LE(std::abs(qBlue(drawn) - qBlue(wanted)), 2);
            }
        }
    }
}

// ---- type, graticule, scale -------------------------------------------------------------------

// Title, then the legend's headings and the graticule's labels, then the ticks, then the credits,
// each a size apart, as the PDF's text has them.
TEST(PageTypeOracle, EachSizeApartFromTitleToCredits)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    const test::TempDir dir;
    for (const char* paper : { "A4", "B5", "A2" }) {
        SCOPED_TRACE(paper);
        const test::RunResult run = Render(dir, std::string("-q --paper ") + paper + " --dpi 150 -o t.pdf");
        ASSERT_EQ(0, run.status) << run.errors;
        const std::vector<Word> words = WordsOf(dir.File("t.pdf"));
        const Word* title = Find(words, "日本の地形");
        const Word* heading = Find(words, "標高");
        const Word* graticule = Find(words, "東経135°");
        const Word* tick = Find(words, "500");
        const Word* credits = Find(words, "Orvane");
        ASSERT_TRUE(title && heading && graticule && tick && credits);
        EXPECT_GT(title->Height(), 1.5 * heading->Height());
        EXPECT_NEAR(heading->Height(), graticule->Height(), 0.05 * heading->Height());
        EXPECT_GT(graticule->Height(), 1.15 * tick->Height());
        EXPECT_GT(tick->Height(), 1.12 * credits->Height());
    }
}

// On every paper each meridian that crosses the map is labelled above and below it, the labels
// clear of each other by an em at least.
TEST(PageGraticuleOracle, LabelsHaveRoomOnEveryPaper)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    const test::TempDir dir;
    for (const char* paper : { "A4", "A3", "A2", "A1", "A0", "B5", "B4", "B3", "B2", "B1" })
        for (const bool landscape : { false, true }) {
            SCOPED_TRACE(std::string(paper) + (landscape ? " landscape" : ""));
            const test::RunResult run = Render(
                dir, std::string("-q --paper ") + paper + (landscape ? " --landscape" : "") + " --dpi 72 -o g.pdf");
            ASSERT_EQ(0, run.status) << run.errors;
            PageOptions options;
            options.paper = *PaperNamed(paper);
            options.landscape = landscape;
            options.dpi = 72;
            const PageLayout layout = LayOutPage(options);
            std::vector<Word> labels;
            for (const Word& w : WordsOf(dir.File("g.pdf")))
                if (w.text.starts_with("東経") && w.yMax < layout.mapY)
                    labels.push_back(w);
            ASSERT_EQ(layout.meridians.size(), labels.size());
            std::ranges::sort(labels, {}, &Word::xMin);
            for (std::size_t i = 1; i < labels.size(); ++i)
                EXPECT_GE(labels[i].xMin - labels[i - 1].xMax, labels[i].Height()) << labels[i].text;
        }
}

// The scale as a ratio where the bar holds, by geod's length of a degree along that parallel and
// the map's width in degrees: about 1:16,000,000 on A4. Beside it the projection's name.
TEST(PageScaleOracle, TheRatioIsGeodsAtTheBarsLatitude)
{
    if (!HavePoppler() || !test::CommandOutput("command -v geod"))
        GTEST_SKIP() << "poppler-utils or geod (proj-bin) is not installed";
    const test::TempDir dir;
    for (const double latitude : { 35.6, 45.0 }) {
        SCOPED_TRACE(latitude);
        const test::RunResult run =
            Render(dir, "-q --paper A4 --dpi 72 --scale-bar-latitude " + std::to_string(latitude) + " -o s.pdf");
        ASSERT_EQ(0, run.status) << run.errors;
        const std::string text = test::CommandOutput("pdftotext '" + dir.File("s.pdf") + "' -").value_or("");
        EXPECT_NE(std::string::npos, text.find("メルカトル図法")) << text;
        const std::smatch ratio = [&] {
            std::smatch match;
            std::regex_search(text, match, std::regex("約1:([0-9,]+)"));
            return match;
        }();
        ASSERT_FALSE(ratio.empty()) << text;
        std::string digits = ratio[1];
        std::erase(digits, ',');
        // Metres of a degree of longitude on the sphere the page's scale is stated on.
        const std::string geod =
            test::CommandOutput("echo '" + std::to_string(latitude) + " 135 " + std::to_string(latitude)
                                + " 136' | geod +ellps=sphere "
                                  "+R=6371000 -I -f %.3f")
                .value_or("");
        std::istringstream fields(geod);
        double azimuth = 0, back = 0, metres = 0;
        fields >> azimuth >> back >> metres;
        ASSERT_GT(metres, 0) << geod;
        PageOptions options;
        options.dpi = 72;
        const PageLayout layout = LayOutPage(options);
        const double paperMmPerDegree = layout.mapWidth / layout.pixelsPerMm * projection::kCellsPerDegree / kGridWidth;
        const double expected = metres * 1000 / paperMmPerDegree;
        EXPECT_NEAR(1.0, std::stod(digits) / expected, 0.05) << digits;
        if (latitude == 35.6) {
            EXPECT_EQ("16000000", digits);
        }
    }
}

// ---- the print palettes on the page -----------------------------------------------------------

// A grid of plateaus: 1,500 m everywhere, 3,000 m over the Japan Alps, 9,000 m deep in the
// Pacific, each wide enough that its middle is flat on the page and so unshaded.
std::string WritePlateaus(const test::TempDir& dir)
{
    std::vector<std::int16_t> cells(kGridCells, 1500);
    const auto block = [&](double lon, double lat, int half, std::int16_t metres) {
        const projection::CellPoint centre = projection::CellPointOf(lon, lat);
        for (int y = int(centre.y) - half; y <= int(centre.y) + half; ++y)
            for (int x = int(centre.x) - half; x <= int(centre.x) + half; ++x)
                cells[GridIndex(x, y)] = metres;
    };
    block(138.0, 36.2, 6, 3000);
    block(147.0, 31.5, 10, -9000);
    const std::string path = dir.File("plateaus.dat");
    test::WriteBytes(path, EncodeGridFile(cells));
    return path;
}

QRgb PagePixelAt(const QImage& page, const PageLayout& layout, double lon, double lat)
{
    return page.pixel(static_cast<int>(PageXOfLongitude(layout, lon)), static_cast<int>(PageYOfLatitude(layout, lat)));
}

// The default A4 page: 3,000 m and 1,500 m a reader tells apart, 9,000 m deep far from black.
TEST(PagePrintPalettes, TheDefaultPageTellsHeightsAndDepthsApart)
{
    const test::TempDir dir;
    const std::string grid = WritePlateaus(dir);
    // Without the names, which might lie over the points read.
    const test::RunResult run = Render(dir, "-q --grid '" + grid + "' --paper A4 --dpi 150 --no-labels -o p.png");
    ASSERT_EQ(0, run.status) << run.errors;
    const QImage page(QString::fromStdString(dir.File("p.png")));
    PageOptions options;
    options.dpi = 150;
    const PageLayout layout = LayOutPage(options);
    ASSERT_EQ(layout.width, page.width());
    const QRgb high = PagePixelAt(page, layout, 138.0, 36.2);
    const QRgb middle = PagePixelAt(page, layout, 137.2, 35.6);
    const QRgb deep = PagePixelAt(page, layout, 147.0, 31.5);
    EXPECT_EQ(ColourAtMetres(PrintPaletteHeights(PaletteKind::kLand), 3000) & 0xFFFFFF, high & 0xFFFFFF);
    EXPECT_EQ(ColourAtMetres(PrintPaletteHeights(PaletteKind::kLand), 1500) & 0xFFFFFF, middle & 0xFFFFFF);
    EXPECT_GE(DeltaE(high, middle), 10.0);
    EXPECT_GE(LabOf(deep).l, 15.0);
    EXPECT_EQ(ColourAtMetres(PrintPaletteHeights(PaletteKind::kSea), 9000) & 0xFFFFFF, deep & 0xFFFFFF);
}

// On the real relief, shaded as the default page is, no pixel of the trenches below 9,000 m is
// darker than L* 15: not even their walls turned from the sun.
TEST(PagePrintPalettes, NoTrenchIsBlackOnTheSampleGrid)
{
    const std::optional<std::string> grid = test::SharedDataFile("JapanMap.dat");
    if (!grid)
        GTEST_SKIP() << "no sample grid";
    const test::TempDir dir;
    const test::RunResult run = Render(dir, "-q --grid '" + *grid + "' --paper A4 --dpi 150 -o p.png");
    ASSERT_EQ(0, run.status) << run.errors;
    const QImage page(QString::fromStdString(dir.File("p.png")));
    PageOptions options;
    options.dpi = 150;
    const PageLayout layout = LayOutPage(options);
    const std::vector<std::uint8_t> bytes = test::ReadBytes(*grid);
    const std::vector<std::int16_t> cells = DecodeGridFile(bytes);
    int deepPixels = 0;
    double darkest = 100;
    for (int py = 0; py < layout.mapHeight; ++py)
        for (int px = 0; px < layout.mapWidth; ++px) {
            const int cx = static_cast<int>((px + 0.5) * kGridWidth / layout.mapWidth);
            const int cy = static_cast<int>((py + 0.5) * kGridHeight / layout.mapHeight);
            if (cx < 1 || cy < 1 || cx >= kGridWidth - 1 || cy >= kGridHeight - 1)
                continue;
            bool deep = true;
            for (int dy = -1; dy <= 1 && deep; ++dy)
                for (int dx = -1; dx <= 1 && deep; ++dx)
                    deep = cells[GridIndex(cx + dx, cy + dy)] <= -9000;
            if (!deep)
                continue;
            ++deepPixels;
            darkest = std::min(darkest, LabOf(page.pixel(layout.mapX + px, layout.mapY + py)).l);
        }
    std::cout << deepPixels << " pixels below 9,000 m, the darkest at L* " << darkest << "\n";
    ASSERT_GT(deepPixels, 0);
    EXPECT_GE(darkest, 15.0);
}

// ---- credits ----------------------------------------------------------------------------------

// A page of a grid orvane-makedata built from ETOPO5 cites NOAA ETOPO5, from the grid's side file
// whatever the grid is called; --credit sets the line outright; Natural Earth is named for the
// borders between countries only where they are drawn.
TEST(PageCreditsOracle, TheCreditsCiteTheGridsSource)
{
#ifndef ORVANE_MAKEDATA_PATH
    GTEST_SKIP() << "built without orvane-makedata";
#else
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    const char* etopo5 = "/usr/share/ferret-vis/data/etopo5.cdf";
    if (!std::filesystem::exists(etopo5))
        GTEST_SKIP() << etopo5 << " is absent (Debian package ferret-datasets)";
    const test::TempDir dir;
    const test::RunResult built =
        test::RunInFolder(dir, ORVANE_MAKEDATA_PATH, std::string("-q -o relief.dat ") + etopo5);
    ASSERT_EQ(0, built.status) << built.errors;
    struct Case {
        std::string args;
        std::vector<std::string> says, saysNot;
    };
    const Case cases[] = {
        { "", { "標高: NOAA ETOPO5 (NGDC, 1988)", "陸地・国境: Natural Earth", "Orvane" }, { "relief.dat" } },
        { "--no-country-borders", { "NOAA ETOPO5", "陸地: Natural Earth" }, { "国境" } },
        { "--credit '地図: 山田太郎 2027'", { "地図: 山田太郎 2027" }, { "ETOPO5", "Natural Earth", "標高:" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const test::RunResult run = Render(dir, "-q --grid relief.dat --paper A4 --dpi 72 " + c.args + " -o c.pdf");
        ASSERT_EQ(0, run.status) << run.errors;
        const std::string text = test::CommandOutput("pdftotext '" + dir.File("c.pdf") + "' -").value_or("");
        for (const std::string& says : c.says)
            EXPECT_NE(std::string::npos, text.find(says)) << says << "\n" << text;
        for (const std::string& saysNot : c.saysNot)
            EXPECT_EQ(std::string::npos, text.find(saysNot)) << saysNot << "\n" << text;
    }
    // The same grid changed since has no source of its own: the file's name again.
    std::fstream grid(dir.File("relief.dat"), std::ios::in | std::ios::out | std::ios::binary);
    grid.put('\x7f');
    grid.close();
    ASSERT_EQ(0, Render(dir, "-q --grid relief.dat --paper A4 --dpi 72 -o c.pdf").status);
    const std::string text = test::CommandOutput("pdftotext '" + dir.File("c.pdf") + "' -").value_or("");
    EXPECT_NE(std::string::npos, text.find("標高: relief.dat")) << text;
#endif
}

} // namespace
} // namespace orvane
