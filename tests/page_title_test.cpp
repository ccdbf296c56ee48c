// Titles that fit: set at the title's size where they fit, smaller down to a limit, then on two
// lines, and past that refused with how long a title the page takes; centred over the map, on a
// landscape page too (against pdftotext's words of the PDF).
#include "page/page_title.h"

#include "page/page_layout.h"
#include "page_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace orvane {
namespace {

PageOptions Paper(Paper paper, bool landscape, const std::string& title)
{
    PageOptions options;
    options.paper = paper;
    options.landscape = landscape;
    options.dpi = 150;
    options.title = title;
    return options;
}

std::string Repeated(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

struct PaperCase {
    const char* name;
    orvane::Paper paper;
    bool landscape;
};
constexpr PaperCase kPapers[] = { { "B5", Paper::kB5, false }, { "A4 landscape", Paper::kA4, true } };

// Of a title of n ideographs: a few fit at the title's size, more on one line at a smaller one, more
// on two lines at the smallest, and a great many not at all.
TEST(PageTitle, ShrinksThenWrapsThenIsRefused)
{
    for (const PaperCase& paper : kPapers) {
        SCOPED_TRACE(paper.name);
        const PageLayout oneLine = LayOutPage(Paper(paper.paper, paper.landscape, "日本の地形"));
        const double largest = std::round(kTitleType * oneLine.textHeight);
        const double smallest = std::round(kSmallestTitleType * oneLine.textHeight);
        // How many ideographs fit a line at a size: their advance is an em each.
        const auto perLine = [&](double pixels) { return static_cast<int>(oneLine.title.width / pixels); };

        const std::string fits = Repeated("地", perLine(largest) - 1);
        const std::optional<FittedTitle> full = FitTitle(oneLine, fits);
        ASSERT_TRUE(full);
        EXPECT_EQ(1, full->lines.size());
        EXPECT_EQ(largest, full->pixels);

        const std::string smaller = Repeated("地", perLine(smallest) - 1);
        const PageLayout forSmaller = LayOutPageForTitle(Paper(paper.paper, paper.landscape, smaller));
        EXPECT_EQ(1, forSmaller.titleLines);
        const std::optional<FittedTitle> shrunk = FitTitle(forSmaller, smaller);
        ASSERT_TRUE(shrunk);
        EXPECT_EQ(1, shrunk->lines.size());
        EXPECT_LT(shrunk->pixels, largest);
        EXPECT_GE(shrunk->pixels, smallest);

        const std::string wrapped = Repeated("地", perLine(smallest) + 4);
        const PageLayout forWrapped = LayOutPageForTitle(Paper(paper.paper, paper.landscape, wrapped));
        EXPECT_EQ(2, forWrapped.titleLines);
        EXPECT_GT(forWrapped.title.height, oneLine.title.height);
        const std::optional<FittedTitle> two = FitTitle(forWrapped, wrapped);
        ASSERT_TRUE(two);
        ASSERT_EQ(2, two->lines.size());
        EXPECT_EQ(smallest, two->pixels);
        EXPECT_EQ(QString::fromStdString(wrapped), two->lines[0] + two->lines[1]);
        // The lines as even as they can be.
        EXPECT_LE(std::abs(two->lines[0].size() - two->lines[1].size()), 1);

        const std::string tooLong = Repeated("地", 10'000);
        try {
            (void)LayOutPageForTitle(Paper(paper.paper, paper.landscape, tooLong));
            ADD_FAILURE() << "a title of 10,000 characters was laid out";
        } catch (const TitleTooLongError& error) {
            EXPECT_EQ(10'000, error.Characters());
            EXPECT_GE(error.Fitting(), 2 * perLine(smallest) - 2);
            EXPECT_LE(error.Fitting(), 2 * perLine(smallest));
            EXPECT_NE(std::string::npos, std::string(error.what()).find(std::to_string(error.Fitting()) + " 文字まで"))
                << error.what();
        }
    }
}

// Words wrap between words where there are any.
TEST(PageTitle, WrapsLatinTitlesBetweenWords)
{
    const std::string title = Repeated("Relief of Japan ", 6) + "and its seas";
    const PageLayout layout = LayOutPageForTitle(Paper(Paper::kB5, false, title));
    ASSERT_EQ(2, layout.titleLines);
    const std::optional<FittedTitle> fitted = FitTitle(layout, title);
    ASSERT_TRUE(fitted);
    ASSERT_EQ(2, fitted->lines.size());
    EXPECT_FALSE(fitted->lines[0].endsWith(QChar(' ')));
    EXPECT_TRUE(
        fitted->lines[1].startsWith(QStringLiteral("Relief")) || fitted->lines[1].startsWith(QStringLiteral("of"))
        || fitted->lines[1].startsWith(QStringLiteral("Japan")) || fitted->lines[1].startsWith(QStringLiteral("and")))
        << fitted->lines[1].toStdString();
}

using test::Word;
using test::WordsOf;

// orvane-render's pages: a title for two lines is on two lines, centred over the map, within the
// paper; one of 10,000 characters is refused, with the limit, and nothing is written.
TEST(PageTitleOracle, TheDrawnTitleIsWrappedOverTheMapOrRefused)
{
    if (!test::CommandOutput("command -v pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    const test::TempDir dir;
    for (const PaperCase& paper : kPapers) {
        SCOPED_TRACE(paper.name);
        // Without the names, which have islands (島) of their own.
        const std::string options = std::string("-q --no-labels --paper ") + (paper.paper == Paper::kB5 ? "B5" : "A4")
            + (paper.landscape ? " --landscape" : "");
        const PageLayout plain = LayOutPage(Paper(paper.paper, paper.landscape, "日本の地形"));
        const int perLine = static_cast<int>(plain.title.width / std::round(kSmallestTitleType * plain.textHeight));
        const std::string title = Repeated("島", perLine + 4);
        const test::RunResult run =
            test::RunInFolder(dir, ORVANE_RENDER_PATH, options + " --dpi 72 --title '" + title + "' -o t.pdf");
        ASSERT_EQ(0, run.status) << run.errors;
        std::vector<Word> lines;
        for (const Word& w : WordsOf(dir.File("t.pdf")))
            if (w.text.find("島") != std::string::npos)
                lines.push_back(w);
        ASSERT_EQ(2u, lines.size());
        EXPECT_LT(lines[0].yMax, lines[1].yMax);
        EXPECT_EQ(title, lines[0].text + lines[1].text);
        // 72 dpi: a point a pixel.
        PageOptions page = Paper(paper.paper, paper.landscape, title);
        page.dpi = 72;
        const PageLayout layout = LayOutPageForTitle(page);
        const double mapCentre = layout.mapX + layout.mapWidth / 2.0;
        for (const Word& line : lines) {
            EXPECT_NEAR(mapCentre, (line.xMin + line.xMax) / 2, 2.0);
            EXPECT_GE(line.xMin, kPageMarginMm * layout.pixelsPerMm - 1);
            EXPECT_LE(line.xMax, layout.width - kPageMarginMm * layout.pixelsPerMm + 1);
            EXPECT_LT(line.yMax, layout.mapY);
        }

        const test::RunResult refused = test::RunInFolder(
            dir, ORVANE_RENDER_PATH, options + " --dpi 72 --title '" + Repeated("あ", 10'000) + "' -o long.pdf");
        EXPECT_EQ(2, refused.status);
        EXPECT_TRUE(std::regex_search(refused.errors, std::regex("at most [0-9]+ of its characters")))
            << refused.errors;
        EXPECT_FALSE(std::filesystem::exists(dir / "long.pdf"));
    }
}

} // namespace
} // namespace orvane
