/*
 * Checks how a colour table, in GMT's or gdaldem's text form, becomes the 256 colours of a land or
 * sea palette. Tables worked out by hand come first; they pin the heights sampled, the colour
 * notations, interpolation, ranges, error messages and the choice between the two formats. The
 * later tests hold the palettes against the installed gmt and gdaldem, entry by entry, and are
 * skipped where a tool or its folder of tables is missing. For makecpt a small reader and
 * interpolator of its output gives the expected colours, so that they do not come from the code
 * under test.
 */
#include "colour_tables/colour_table.h"
#include "colour_tables/colour_table_format.h"
#include "colour_tables/colour_table_text.h"
#include "core/error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using Entries = std::array<std::uint32_t, 256>;

// Tests that loop over this read the same table twice: one text gives a land palette and a sea
// palette, sampled at different heights.
constexpr PaletteKind kKinds[] = { PaletteKind::kLand, PaletteKind::kSea };

const char* KindName(PaletteKind kind) { return kind == PaletteKind::kLand ? "land" : "sea"; }

constexpr std::uint32_t Rgb(int red, int green, int blue)
{
    return static_cast<std::uint32_t>(red << 16 | green << 8 | blue);
}

std::string Hex(std::uint32_t rgb)
{
    // Six digits and the terminating NUL take seven bytes. Comparing colours as text makes a
    // failed check print them in hexadecimal.
    char text[8];
    std::snprintf(text, sizeof text, "%06X", rgb);
    return text;
}

// The message of the error the text raises as a land palette's table, or "(no error)".
std::string ErrorText(std::string_view text, std::string_view name = {})
{
    // The palette itself is dropped; what counts is whether reading it throws. An empty name
    // leaves the choice of format to the content.
    return test::ErrorMessageOf([&] { static_cast<void>(ColourTableEntries(text, PaletteKind::kLand, name)); });
}

std::string LineError(int line, const std::string& reason)
{
    return "カラーテーブルの " + std::to_string(line) + " 行目を読めません: " + reason;
}

// ---------------------------------------------------------------------------------------------
// Heights and the choice of entries

TEST(ColourTableEntries, SamplesEachEntryAtTheMiddleOfItsHeights)
{
    // Each table changes colour just below or just above one entry's height.
    struct Case {
        PaletteKind kind;
        const char* table;
        int index;
        std::uint32_t rgb;
    };
    // Land entry i stands for 16 * i + 8 metres, 8 to 4088, and sea entry i for -(32 * i + 16),
    // -16 to -8176. In a GMT table a height on the boundary of two slices belongs to the upper
    // one, so a change at 8 makes entry 0 white, while a change at 8.01 leaves it black. The last
    // two rows put a gdaldem entry exactly on the sampled height.
    const Case kCases[] = {
        { PaletteKind::kLand, "0 black 8 black\n8 white 5000 white\n", 0, 0xFFFFFF },
        { PaletteKind::kLand, "0 black 8.01 black\n8.01 white 5000 white\n", 0, 0x000000 },
        { PaletteKind::kLand, "0 black 4087.99 black\n4087.99 white 5000 white\n", 255, 0xFFFFFF },
        { PaletteKind::kLand, "0 black 4088.01 black\n4088.01 white 5000 white\n", 255, 0x000000 },
        { PaletteKind::kSea, "-9000 black -16 black\n-16 white 0 white\n", 0, 0xFFFFFF },
        { PaletteKind::kSea, "-9000 black -15.99 black\n-15.99 white 0 white\n", 0, 0x000000 },
        { PaletteKind::kSea, "-9000 black -8176 black\n-8176 white 0 white\n", 255, 0xFFFFFF },
        { PaletteKind::kSea, "-9000 black -8175.99 black\n-8175.99 white 0 white\n", 255, 0x000000 },
        { PaletteKind::kLand, "8 0 0 0\n8.01 255 255 255\n", 0, 0x000000 },
        { PaletteKind::kSea, "-16.01 0 0 0\n-16 255 255 255\n", 0, 0xFFFFFF },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(Hex(c.rgb), Hex(ColourTableEntries(c.table, c.kind)[c.index]));
    }
}

// ---------------------------------------------------------------------------------------------
// GMT colour palette tables

// Entry 0 of a land palette, at 8 m.
std::uint32_t LandAt8(const std::string& table) { return ColourTableEntries(table, PaletteKind::kLand)[0]; }

TEST(GmtColourTable, ReadsEveryColourNotation)
{
    struct Case {
        const char* colour; // written at both ends of the slice 0..16
        std::uint32_t rgb;
    };
    // Channels round to the nearest step, so 127.5 becomes 0x80. In "60/0/0/60" red is 255 * 0.4 *
    // 0.4 = 40.8, rounded to 0x29, and green and blue are 255 * 0.4 = 102, or 0x66.
    const Case kCases[] = {
        { "red", 0xFF0000 },       { "NavyBlue", 0x000080 }, { "gray80", 0xCCCCCC },
        { "lightred", 0xFF8080 },                                                     // one of GMT's own names
        { "#1a2B3c", 0x1A2B3C },   { "128", 0x808080 },                               // grey
        { "127.5", 0x808080 },     { "10/20/30", 0x0A141E }, { "0-1-1", 0xFF0000 },   // h-s-v
        { "120-0.5-1", 0x80FF80 }, { "360-1-1", 0xFF0000 },  { "0/0/0/0", 0xFFFFFF }, // c/m/y/k in percent
        { "60/0/0/60", 0x296666 }, // GMT multiplies by the black's complement
        { "red@50", 0xFF0000 },    // transparency is dropped
        { "10 20 30", 0x0A141E },  // r g b apart
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.colour);
        // With the same colour at both ends, interpolation cannot change it, so the entry shows
        // the notation alone. "10 20 30" makes a line of eight fields: 0 10 20 30 16 10 20 30.
        EXPECT_EQ(Hex(c.rgb), Hex(LandAt8("0 "s + c.colour + " 16 " + c.colour + "\n")));
    }
}

TEST(GmtColourTable, InterpolatesInTheModelGmtUses)
{
    // Land entry 0 lies in the middle of the slice 0..16.
    struct Case {
        const char* table;
        std::uint32_t rgb;
    };
    // Halfway from red to green is 127.5 in two channels when mixed in RGB, giving 0x808000, but
    // hue 60, yellow, when mixed in HSV. From hue 350 to 10 the RGB mean is (255, 21.25, 21.25),
    // or 0xFF1515; the mean of the hues is 180, cyan.
    const Case kCases[] = {
        { "0 red 16 green\n", 0x808000 },
        { "# COLOR_MODEL = RGB\n0 0-1-1 16 120-1-1\n", 0x808000 },
        { "# COLOR_MODEL = hsv\n0 0-1-1 16 120-1-1\n", 0xFFFF00 },
        { "# COLOR_MODEL = +HSV\n0 red 16 green\n", 0xFFFF00 },
        // Capital HSV only says how colours are written; GMT 6 interpolates them in RGB.
        { "# COLOR_MODEL = HSV\n0 350 1 1 16 10 1 1\n", 0xFF1515 },
        { "# COLOR_MODEL = hsv\n0 350 1 1 16 10 1 1\n", 0x00FFFF }, // hue runs 350 -> 10 the long way
        { "# COLOR_MODEL = hsv\n0 blue 16 white\n", 0x80FF80 },     // white has hue 0
        { "# COLOR_MODEL = CMYK\n0 0 0 0 0 16 100 0 0 0\n", 0x80FFFF },
        { "# COLOR_MODEL = hsv RGB\n0 0-1-1 16 120-1-1\n", 0x808000 }, // RGB is looked for first
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(Hex(c.rgb), Hex(LandAt8(c.table)));
    }
}

TEST(GmtColourTable, UsesBackgroundAndForegroundOrElseGmtsDefaults)
{
    // The slice 100..200 lies between land entries 0 (8 m) and 255 (4088 m). Without a B or an F
    // line GMT paints its COLOR_BACKGROUND black and COLOR_FOREGROUND white, as `gmt makecpt -Fr`
    // writes them out.
    struct Case {
        const char* table;
        std::uint32_t below;
        std::uint32_t above;
    };
    // B and F lines may stand before or after the slices, and follow the same notations: "F 1-1-1"
    // is hue 1, whose green is 255 / 60 = 4.25, giving 0xFF0400. The defaults stay black and white
    // whatever the colour model of the table.
    const Case kCases[] = {
        { "100 red 200 blue\n", 0x000000, 0xFFFFFF },
        { "100 red 200 blue\nB 10/20/30\nF yellow\nN 0\n", 0x0A141E, 0xFFFF00 },
        { "B 10/20/30\n100 red 200 blue\n", 0x0A141E, 0xFFFFFF },
        { "100 red 200 blue\nF 1-1-1\n", 0x000000, 0xFF0400 },
        { "# COLOR_MODEL = hsv\n100 red 200 blue\nB 0 1 1\nF 240 1 1\n", 0xFF0000, 0x0000FF },
        { "# COLOR_MODEL = hsv\n100 red 200 blue\n", 0x000000, 0xFFFFFF },
        { "# COLOR_MODEL = CMYK\n100 0 0 0 0 200 0 0 0 100\n", 0x000000, 0xFFFFFF },
        { "100 red 200 blue\nB -\nF -\n", 0x000000, 0xFFFFFF }, // "-" (unpainted) keeps the defaults
        { "100 - 200 -\n", 0x000000, 0xFFFFFF },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.table);
        const Entries entries = ColourTableEntries(c.table, PaletteKind::kLand);
        EXPECT_EQ(Hex(c.below), Hex(entries[0]));
        EXPECT_EQ(Hex(c.above), Hex(entries[255]));
    }
}

TEST(GmtColourTable, AcceptsWhatGmtsReaderAccepts)
{
    // Each table is read as "0 red 4096 blue" would be.
    const Entries plain = ColourTableEntries("0 red 4096 blue\n", PaletteKind::kLand);
    // Variations in flags, labels, blanks, line ends, letter case and number forms, none of which
    // may change a colour. The text after N is skipped unread, so nonsense there is no error.
    const std::string kTables[] = {
        "0 red 4096 blue L\n",
        "0 red 4096 blue U ;label\n",
        "0 red 4096 blue;label with ; and L\n",
        "0 red 4096 blueB\n", // a flag against the colour, as GMT takes it
        "0 red 4096 blue B ;\n",
        "  0\tred\t4096\tblue  \n",
        "# a comment\n\n   \n0 red 4096 blue\n# another\n",
        "   # COLOR_MODEL = RGB\n0 red 4096 blue\n",
        "0 red 4096 blue\r\n",
        "0 red 4096 blue\r",
        "\xEF\xBB\xBF"
        "0 red 4096 blue\n",
        "0 RED 4096 Blue\n",
        "+0 255/0/0 .4096e4 0/0/255\n",
        "0. 255/0/0 4096. 0/0/255\n",
        "0 255/0/0 4.096E+3 0/0/255\n",
        "0 255 0 0 4096 0 0 255\n",
        "0 #ff0000 4096 #0000FF\n",
        "0 red 4096 blue\nN nonsense is not read\n",
    };
    for (const std::string& table : kTables) {
        SCOPED_TRACE(testing::PrintToString(table));
        // Compares the 256 entries at once, so a difference at any height counts, not just at the
        // ends of the slice.
        EXPECT_EQ(plain, ColourTableEntries(table, PaletteKind::kLand));
    }
}

TEST(GmtColourTable, RepeatsTheFirstColourForADashAndPaintsSkippedSlicesWhite)
{
    // Entry 100 is at 1608 m, in the slice whose upper colour "-" repeats red. Entry 200 is at
    // 3208 m, in the slice whose lower colour is "-", which marks it as skipped.
    const Entries entries = ColourTableEntries("0 red 2048 -\n2048 - 4096 blue\n", PaletteKind::kLand);
    EXPECT_EQ(Hex(0xFF0000), Hex(entries[100]));
    EXPECT_EQ(Hex(0xFFFFFF), Hex(entries[200]));
}

TEST(GmtColourTable, KeepsTheLastDigitOfAHexColourAtTheEndOfALine)
{
    // GMT would take the final "B" for an annotation flag and read #0000A.
    EXPECT_EQ(Hex(0x0000AB), Hex(ColourTableEntries("0 #0000AB 4096 #0000AB\n", PaletteKind::kLand)[0]));
    // A flag set apart by a blank is still taken as one and leaves the colour whole.
    EXPECT_EQ(Hex(0x0000AB), Hex(ColourTableEntries("0 #0000AB 4096 #0000AB B\n", PaletteKind::kLand)[0]));
}

TEST(GmtColourTable, PlacesMasterTablesOnTheirRangeAsMakecptDoesWithoutT)
{
    // Two flat halves, black/white below 0 and red/blue above it; each row checks the colour of
    // land or sea entries that fall on either side of where the table's boundaries land.
    constexpr const char* kBody = "-1 black -0.5 black\n-0.5 white 0 white\n0 red 0.5 red\n0.5 blue 1 blue\n";
    struct Case {
        const char* header;
        PaletteKind kind;
        std::vector<std::pair<int, std::uint32_t>> entries; // index, colour
    };
    const Case kCases[] = {
        // No RANGE: the table keeps its heights, so all land lies above it (GMT's white foreground).
        { "", PaletteKind::kLand, { { 0, 0xFFFFFF }, { 255, 0xFFFFFF } } },
        // RANGE without a hinge: the whole table is stretched, -1 -> -4096, 1 -> 4096; -0.5 -> -2048,
        // 0 -> 0, 0.5 -> 2048 (land entry 127 is 2040 m, 128 is 2056 m).
        { "# RANGE = -4096/4096\n", PaletteKind::kLand, { { 127, 0xFF0000 }, { 128, 0x0000FF } } },
        // A soft hinge does nothing without -T: -1..1 -> 0..4096, the hinge at 2048.
        { "# SOFT_HINGE\n# RANGE = 0/4096\n", PaletteKind::kLand, { { 127, 0xFFFFFF }, { 128, 0xFF0000 } } },
        // A hard hinge stretches each side onto its side of 0: 0..1 -> 0..2048, 0.5 -> 1024
        // (entries 63 at 1016 m and 64 at 1032 m); -1..0 -> -8192..0, -0.5 -> -4096 (sea entries 127
        // at -4080 m and 128 at -4112 m).
        { "# HARD_HINGE\n# RANGE = -8192/2048\n", PaletteKind::kLand, { { 63, 0xFF0000 }, { 64, 0x0000FF } } },
        { "# HARD_HINGE\n# RANGE = -8192/2048\n", PaletteKind::kSea, { { 127, 0xFFFFFF }, { 128, 0x000000 } } },
        // HINGE = value is taken for a hard hinge at 0, whatever the value.
        { "# HINGE = 500\n# RANGE = -8192/2048\n", PaletteKind::kLand, { { 63, 0xFF0000 }, { 64, 0x0000FF } } },
        // A range above the hinge keeps only the upper half: 0..1 -> 0..4096.
        { "# HARD_HINGE\n# RANGE = 0/4096\n", PaletteKind::kLand, { { 127, 0xFF0000 }, { 128, 0x0000FF } } },
        // A range below it keeps only the lower half: -1..0 -> -8192..-4096, -0.5 -> -6144 (sea
        // entries 191 at -6128 m and 192 at -6160 m); everything above is past the table.
        { "# HARD_HINGE\n# RANGE = -8192/-4096\n",
          PaletteKind::kSea,
          { { 191, 0xFFFFFF }, { 192, 0x000000 }, { 0, 0xFFFFFF } } },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.header) + KindName(c.kind));
        const Entries entries = ColourTableEntries(std::string(c.header) + kBody, c.kind);
        for (const auto& [index, rgb] : c.entries) {
            SCOPED_TRACE(index);
            EXPECT_EQ(Hex(rgb), Hex(entries[static_cast<std::size_t>(index)]));
        }
    }
}

TEST(GmtColourTable, WarnsOfMasterTablesWithoutARange)
{
    // A master table's numbers run over -1..1 or 0..1 and become heights only through a RANGE;
    // read as heights they leave all land above the table and all sea below it.
    const std::vector<std::string> kWarning = {
        "カラーテーブルに高さがありません: 区間が -1 から 1 の間だけで RANGE がないため、パレット全体が一色になります。"
        "\"# RANGE = 下限/上限\" の行で高さの範囲を与えてください"
    };
    struct Case {
        const char* table;
        bool warned;
    };
    // The warning needs a table that lies within -1 to 1 and has no RANGE. One end beyond that, as
    // in 0 to 1.5 or -2 to 1, is enough to count as heights, and a hinge or CYCLIC header does not
    // stand in for the RANGE.
    const Case kCases[] = {
        { "0 black 1 white\n", true },
        { "-1 black 0 white\n0 red 1 blue\n", true },
        { "-0.5 black 0.5 white\n", true },
        { "# HARD_HINGE\n-1 black 0 white\n0 red 1 blue\n", true },
        { "# CYCLIC\n0 black 1 white\n", true },
        { "# COLOR_MODEL = hsv\n0 0-1-1 1 300-1-1\nB red\nF blue\n", true },
        { "# RANGE = 0/4096\n0 black 1 white\n", false },
        { "# HARD_HINGE\n# RANGE = -8000/4000\n-1 black 0 white\n0 red 1 blue\n", false },
        { "0 black 1.5 white\n", false },
        { "-2 black 1 white\n", false },
        { "0 black 4096 white\n", false },
        { "0 0 0 0\n1 255 255 255\n", false }, // gdaldem's files have no master tables
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.table);
        for (const PaletteKind kind : kKinds) {
            // The warning concerns the table and not the palette, so land and sea must report the
            // same list.
            EXPECT_EQ(c.warned ? kWarning : std::vector<std::string> {}, ReadColourTable(c.table, kind).warnings);
        }
    }
    // The table is read all the same: one colour for all land, another for all sea.
    const ColourTablePalette land = ReadColourTable("0 black 1 red\n", PaletteKind::kLand);
    // The lowest land entry, 8 m, is already above 1 and takes the default foreground, white. The
    // highest sea entry, -16 m, is below 0 and takes the background, black.
    const ColourTablePalette sea = ReadColourTable("0 black 1 red\n", PaletteKind::kSea);
    EXPECT_TRUE(std::ranges::all_of(land.entries, [](std::uint32_t rgb) { return rgb == 0xFFFFFF; }));
    EXPECT_TRUE(std::ranges::all_of(sea.entries, [](std::uint32_t rgb) { return rgb == 0x000000; }));
}

TEST(GmtColourTable, HingesOnlyWhereASliceStartsAtZero)
{
    // Neither table has a slice starting at 0, so the hard hinge is ignored and the tables are
    // stretched whole: 0.5 of the way from 1 to 3 (and from -1 to 1) lands at 2048 m.
    const char* kTables[] = {
        "# HARD_HINGE\n# RANGE = 0/4096\n1 red 2 red\n2 blue 3 blue\n",
        "# HARD_HINGE\n# RANGE = -4096/4096\n-1 red -0.5 red\n-0.5 white 0.5 white\n0.5 blue 1 blue\n",
    };
    // Stretching 1..3 onto 0..4096 puts the change at 2 on 2048 m, between entry 127 at 2040 m and
    // entry 128 at 2056 m.
    const Entries first = ColourTableEntries(kTables[0], PaletteKind::kLand);
    EXPECT_EQ(Hex(0xFF0000), Hex(first[127]));
    EXPECT_EQ(Hex(0x0000FF), Hex(first[128]));
    // Stretching -1..1 onto -4096..4096 puts 0.5 on 2048 m. The slice from -0.5 to 0.5 contains 0
    // without starting there, which does not make a hinge.
    const Entries second = ColourTableEntries(kTables[1], PaletteKind::kLand);
    EXPECT_EQ(Hex(0xFFFFFF), Hex(second[127]));
    EXPECT_EQ(Hex(0x0000FF), Hex(second[128]));
}

TEST(GmtColourTable, AHingeSideWithoutSlicesTakesTheBackground)
{
    // The hinge is the first slice, so the range's side below 0 has no slices to stretch: depths
    // take the background colour, heights the stretched slice.
    const char* kTable = "# HARD_HINGE\n# RANGE = -4096/4096\n0 red 1 blue\nB green\n";
    const Entries land = ColourTableEntries(kTable, PaletteKind::kLand);
    // The same as the slice stretched onto 0..4096 on its own.
    EXPECT_EQ(ColourTableEntries("# RANGE = 0/4096\n0 red 1 blue\n", PaletteKind::kLand), land);
    // Depths must not fall back on the red end of the slice: the B line gives them green.
    const Entries sea = ColourTableEntries(kTable, PaletteKind::kSea);
    for (const std::uint32_t entry : sea)
        ASSERT_EQ(Hex(0x00FF00), Hex(entry));
}

TEST(GmtColourTable, WrapsCyclicTables)
{
    // 0..32 wraps: land entries at 8, 24, 40 (= 8) m.
    const Entries entries = ColourTableEntries("# CYCLIC\n0 black 32 white\nB red\nF red\n", PaletteKind::kLand);
    // 8 m is a quarter of the way, 63.75 or 0x40, and 24 m three quarters, 191.25 or 0xBF. The red
    // of the B and F lines must not appear, because wrapping leaves no height outside the table.
    EXPECT_EQ(Hex(0x404040), Hex(entries[0]));
    EXPECT_EQ(Hex(0xBFBFBF), Hex(entries[1]));
    EXPECT_EQ(entries[0], entries[2]);
    // Entry 254 is at 4072 m, which is 127 * 32 + 8 and so wraps to 8 m again.
    EXPECT_EQ(entries[0], entries[254]);
}

TEST(GmtColourTable, ReportsTheLineAndTheFault)
{
    struct Case {
        std::string table;
        std::string message;
    };
    // Faults tied to one place carry a line number; those of the table as a whole, no colours or
    // an empty side of the hinge, do not. Quoted text is cut to 40 bytes, and never inside a
    // character: of fourteen characters of three bytes each, thirteen fit, making 39 bytes before
    // the ellipsis. A gap of 0.000001 between slices is already refused.
    const Case kCases[] = {
        { "0 red 1 blue\n1 blue 2 blu\n", LineError(2, "色 \"blu\" を解釈できません") },
        { "0 red 1 #F00\n", LineError(1, "色 \"#F00\" を解釈できません") },
        { "0 red 1 300\n", LineError(1, "色 \"300\" を解釈できません") },
        { "0 red 1 0/0/256\n", LineError(1, "色 \"0/0/256\" を解釈できません") },
        { "0 red 1 400-1-1\n", LineError(1, "色 \"400-1-1\" を解釈できません") },
        { "0 red 1 30-1.5-1\n", LineError(1, "色 \"30-1.5-1\" を解釈できません") },
        { "0 red 1 -30-1-1\n", LineError(1, "色 \"-30-1-1\" を解釈できません") },
        { "0 red 1 red@150\n", LineError(1, "色 \"red@150\" を解釈できません") },
        { "0 red 1 auto\n", LineError(1, "色 \"auto\" を解釈できません") },
        { "0 0 0 0 1 255 255 x\n", LineError(1, "色 \"255 255 x\" を解釈できません") },
        { "0 red 1 p300/7\n", LineError(1, "パターン \"p300/7\" には対応していません") },
        { "0 red 1 blue 5\n", LineError(1, "項目の数 (5) が合いません") },
        { "0 red 1 blue X\n", LineError(1, "項目の数 (5) が合いません") },
        { "0 red 1 blue LU\n", LineError(1, "項目の数 (5) が合いません") },
        { "# COLOR_MODEL = CMYK\n0 red 1 blue\n", LineError(2, "項目の数 (4) が合いません") },
        { "# COLOR_MODEL = RGB\n0 red\n1 blue\n", LineError(2, "値と色だけのカテゴリ別の表には対応していません") },
        { "# COLOR_MODEL = RGB\n0 red L\n", LineError(2, "値と色だけのカテゴリ別の表には対応していません") },
        { "0 red 1 blue\n2 green ;label\n", LineError(2, "値と色だけのカテゴリ別の表には対応していません") },
        { "a red b blue\n", LineError(1, "数値 \"a\" を解釈できません") },
        { "0 red nan blue\n", LineError(1, "数値 \"nan\" を解釈できません") },
        { "0 red inf blue\n", LineError(1, "数値 \"inf\" を解釈できません") },
        { "0 red 1e400 blue\n", LineError(1, "数値 \"1e400\" を解釈できません") },
        { "0 red 2e15 blue\n", LineError(1, "数値 \"2e15\" を解釈できません") },
        { "0 red 0x10 blue\n", LineError(1, "数値 \"0x10\" を解釈できません") },
        { "0 red 1.2.3 blue\n", LineError(1, "数値 \"1.2.3\" を解釈できません") },
        { "0 red 0 blue\n", LineError(1, "区間の上端が下端より大きくありません") },
        { "1 red 0 blue\n", LineError(1, "区間の上端が下端より大きくありません") },
        { "0 red 1 blue\n\n1.000001 blue 2 red\n", LineError(3, "前の区間との間に隙間があります") },
        { "0 red 1 blue\n0.5 blue 2 red\n", LineError(2, "前の区間と重なっています") },
        { "# COLOR_MODEL = Hsv\n0 red 1 blue\n", LineError(1, "カラーモデル \"Hsv\" を解釈できません") },
        { "# COLOR_MODEL = lab\n0 red 1 blue\n", LineError(1, "カラーモデル \"lab\" を解釈できません") },
        { "# RANGE = 0 100\n0 red 1 blue\n", LineError(1, "RANGE \"0\" を解釈できません") },
        { "# RANGE = 0/100/10\n0 red 1 blue\n", LineError(1, "RANGE \"0/100/10\" を解釈できません") },
        { "# RANGE = \n0 red 1 blue\n", LineError(1, "RANGE \"\" を解釈できません") },
        { "# RANGE = 5/5\n0 red 1 blue\n", LineError(1, "RANGE の上限が下限より大きくありません") },
        { "# RANGE = 100/-100\n0 red 1 blue\n", LineError(1, "RANGE の上限が下限より大きくありません") },
        { "0 red 1 blue\nB\n", LineError(2, "色がありません") },
        { "0 red 1 blue\nF 10 20\n", LineError(2, "項目の数 (3) が合いません") },
        { "0 red 1 blue\nB red ;x\n", LineError(2, "項目の数 (3) が合いません") },
        { "0 red 1 blue\nF grean\n", LineError(2, "色 \"grean\" を解釈できません") },
        { "0 red 1 "s + std::string(100, 'x') + "\n",
          LineError(1, "色 \""s + std::string(40, 'x') + "…\" を解釈できません") },
        { "0 red 1 \xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2"
          "\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\n",
          LineError(1,
                    "色 \"\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2"
                    "\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE8\x89\xB2\xE2\x80\xA6\" "
                    "を解釈できません") },
        { "# HARD_HINGE\n# RANGE = -1000/-100\n0 red 2 green\n2 green 4 blue\n",
          "カラーテーブルの RANGE はヒンジの片側だけを使いますが、その側に色がありません" },
        { "# COLOR_MODEL = RGB\nB red\nF blue\n", "カラーテーブルに色がありません" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.table));
        EXPECT_EQ(c.message, ErrorText(c.table));
    }
}

TEST(GmtColourTable, RefusesCategoricalTablesNamedCptWithOrWithoutLabels)
{
    const std::string categorical = LineError(1, "値と色だけのカテゴリ別の表には対応していません");
    struct Case {
        const char* table;
        const char* name;
        std::string message;
    };
    // The extension decides here, in either letter case. As .cpt these lines are keys with colours
    // and are refused, with the number of the first such line; under another name, or none, they
    // are heights with colour names.
    const Case kCases[] = {
        { "1 red\n2 blue\n3 green\n", "land.cpt", categorical },
        { "1 red ;one\n2 blue ;two\n", "land.cpt", categorical },
        { "1 255/0/0\n2 0/0/255\n", "LAND.CPT", categorical },
        { "1 red 128\n2 blue\n", "land.cpt", categorical },
        { "# keys\n1 red\n", "land.cpt", LineError(2, "値と色だけのカテゴリ別の表には対応していません") },
        // The same lines are a gdaldem file under any other name.
        { "1 red\n2 blue\n3 green\n", "land.txt", "(no error)" },
        { "1 red\n2 blue\n3 green\n", "", "(no error)" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.table) + c.name));
        EXPECT_EQ(c.message, ErrorText(c.table, c.name));
    }
}

// ---------------------------------------------------------------------------------------------
// gdaldem colour files

TEST(GdalColourTable, InterpolatesAndRoundsAsGdaldem)
{
    // Land entry 0 (8 m) lies halfway between 0 and 16 m: gdaldem adds 0.45 and truncates.
    struct Case {
        const char* table;
        std::uint32_t rgb;
    };
    // Halfway from 0 to 255 is 127.5; with 0.45 added and the fraction cut off it stays 127, or
    // 0x7F, where the GMT reader would round to 0x80. Fields may be parted by blanks, commas or
    // colons, several in a row included, and lines starting with nv do not take part in the ramp.
    const Case kCases[] = {
        { "0 0 0 0\n16 255 255 255\n", 0x7F7F7F },
        { "0 0 0 0\n16 255 255 255 0\n", 0x7F7F7F }, // alpha is dropped
        { "16 255 255 255\n0 0 0 0\n", 0x7F7F7F },   // lines in any order
        { "0,0,0,0\n16:255:255:255\n", 0x7F7F7F },
        { "0\t0 ,0:: 0\n16 255 255 255\n", 0x7F7F7F },
        { "0 black\n16 white\n", 0x7F7F7F },
        { "0 BLACK 255\n16 White\n", 0x7F7F7F },
        { "0 0 0 0\n16 255.9 255.2 255\n", 0x7F7F7F }, // fractions are dropped
        { "# comment\n/ another\n//third\nnv 1 2 3\nNV 9 9 9\n0 0 0 0\n\n16 255 255 255\n", 0x7F7F7F },
        { "8 1 2 3\n", 0x010203 },
        { "0 aqua\n8 aqua\n", 0x00BFBF },
        { "0 brown\n8 brown\n", 0xBF7F3F },
        { "0 indigo\n8 indigo\n", 0x007FFF },
        { "-100 10 20 30\n-50 40 50 60\n", 0x28323C }, // above every entry: the last colour
        // gdaldem reads the alpha and ignores what follows it, comments at the ends of lines too.
        { "0 0 0 0 # black\n16 255 255 255 # white\n", 0x7F7F7F },
        { "0 0 0 0 #black\n16 255 255 255 255 # white, opaque\n", 0x7F7F7F },
        { "0 black #dark\n16 white #light\n", 0x7F7F7F },
        { "0 0 0 0 255 9\n16 255 255 255 0 x y\n", 0x7F7F7F },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.table));
        EXPECT_EQ(Hex(c.rgb), Hex(LandAt8(c.table)));
    }
}

TEST(GdalColourTable, TakesPercentagesOfThePalettesOwnHeights)
{
    struct Case {
        PaletteKind kind;
        const char* table;
        int index;
        std::uint32_t rgb;
    };
    // A percentage repeated with two colours makes a sharp step, so the entries on either side
    // show where it fell. Had the percentages been taken from another range, one of the two would
    // have the wrong colour.
    const Case kCases[] = {
        // Land 0..4095 m: 50% is 2047.5 m, between entries 127 (2040) and 128 (2056).
        { PaletteKind::kLand, "0% 0 0 0\n50% 0 0 0\n50% 255 255 255\n100% 255 255 255\n", 127, 0x000000 },
        { PaletteKind::kLand, "0% 0 0 0\n50% 0 0 0\n50% 255 255 255\n100% 255 255 255\n", 128, 0xFFFFFF },
        // Sea -8191..0 m: 50% is -4095.5 m, between entries 127 (-4080) and 128 (-4112).
        { PaletteKind::kSea, "0% 0 0 0\n50% 0 0 0\n50% 255 255 255\n100% 255 255 255\n", 127, 0xFFFFFF },
        { PaletteKind::kSea, "0% 0 0 0\n50% 0 0 0\n50% 255 255 255\n100% 255 255 255\n", 128, 0x000000 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.table) + KindName(c.kind));
        EXPECT_EQ(Hex(c.rgb), Hex(ColourTableEntries(c.table, c.kind)[c.index]));
    }
}

TEST(GdalColourTable, ReportsTheLineAndTheFault)
{
    struct Case {
        std::string table;
        std::string message;
    };
    // A component must be plain digits in range: "1e2" is refused although it equals 100. A #
    // opens a comment only past the colour, so in "0 0 # dark" it is read as the green component
    // and refused.
    const Case kCases[] = {
        { "0 0 0 0\n100 blu\n", LineError(2, "色 \"blu\" を解釈できません") },
        { "0 0 0 0\n100 #0000ff\n", LineError(2, "色 \"#0000ff\" を解釈できません") },
        { "0 0 0 256\n", LineError(1, "色の成分 \"256\" が 0 から 255 の数ではありません") },
        { "0 0 -1 0\n", LineError(1, "色の成分 \"-1\" が 0 から 255 の数ではありません") },
        { "0 0 1e2 0\n50 0 0 0\n", LineError(1, "色の成分 \"1e2\" が 0 から 255 の数ではありません") },
        { "0 0 0 0 x\n", LineError(1, "色の成分 \"x\" が 0 から 255 の数ではありません") },
        { "0 red 300\n", LineError(1, "色の成分 \"300\" が 0 から 255 の数ではありません") },
        { "150% 0 0 0\n", LineError(1, "割合 \"150%\" が 0% から 100% の間にありません") },
        { "-5% 0 0 0\n", LineError(1, "割合 \"-5%\" が 0% から 100% の間にありません") },
        { "x% 0 0 0\n", LineError(1, "数値 \"x%\" を解釈できません") },
        { "abc 0 0 0\n", LineError(1, "数値 \"abc\" を解釈できません") },
        { "nan 0 0 0\n", LineError(1, "数値 \"nan\" を解釈できません") },
        { "0 0 0 0\n100\n", LineError(2, "色がありません") },
        { "0 0 0 0 x y\n", LineError(1, "色の成分 \"x\" が 0 から 255 の数ではありません") }, // the alpha
        { "0 0 # dark\n", LineError(1, "色の成分 \"#\" が 0 から 255 の数ではありません") },
        // gdaldem reads "z name" followed by two fields or more as z r g b, the name as 0.
        { "0 red # sea\n",
          LineError(1, "色の名前 \"red\" の後の項目が多すぎます (4 項目以上の行を gdaldem は z r g b と読みます)") },
        { "0 0 0 0\n100 Brown 255 # hills\n",
          LineError(2, "色の名前 \"Brown\" の後の項目が多すぎます (4 項目以上の行を gdaldem は z r g b と読みます)") },
        { "# only\nnv 0 0 0\n", "カラーテーブルに色がありません" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.table));
        EXPECT_EQ(c.message, ErrorText(c.table));
    }
}

// ---------------------------------------------------------------------------------------------
// The text as a whole

TEST(ColourTableEntries, RefusesTextsThatAreNoTables)
{
    struct Case {
        std::string text;
        std::string message;
    };
    // The s suffix keeps the NUL inside the string. Control characters make the text no table at
    // all and are reported without a line, while a second byte order mark is reported on the line
    // where it stands. Blank space or comments alone are text, but hold no colour.
    const Case kCases[] = {
        { "", "カラーテーブルに色がありません" },
        { "\n\n# nothing\n", "カラーテーブルに色がありません" },
        { "0 red 1 blue\n\0"s, "カラーテーブルがテキストではありません" },
        { "0 red 1 blue\x01\n", "カラーテーブルがテキストではありません" },
        { "\x89PNG\r\n\x1A\n"s, "カラーテーブルがテキストではありません" },
        { "\x1B[1m0 red 1 blue\n", "カラーテーブルがテキストではありません" },
        { " \n\t\r\n  ", "カラーテーブルに色がありません" },
        { "\xEF\xBB\xBF\xEF\xBB\xBF"
          "0 red 1 blue\n",
          LineError(1, "余分なバイト順マーク (BOM) があります") },
        { "0 red 1 blue\n\xEF\xBB\xBF# a second file\n1 blue 2 red\n",
          LineError(2, "余分なバイト順マーク (BOM) があります") },
        { std::string(kColourTableMaxBytes + 1, '#'), "カラーテーブルが大きすぎます (1 MiB まで)" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(c.message, ErrorText(c.text));
    }
    // The comment line and the 14 bytes after it come to 2 bytes under the limit, so the size is
    // accepted and the slice behind the long line still has to be found.
    EXPECT_EQ("(no error)", ErrorText(std::string(kColourTableMaxBytes - 16, '#') + "\n0 red 1 blue\n"));
    EXPECT_EQ("(no error)", ErrorText(std::string(5000, '\n') + "0 red 1 blue\n"));
}

TEST(DetectColourTableFormat, TellsGmtFromGdalByContent)
{
    using F = ColourTableFormat;
    struct Case {
        const char* text;
        ColourTableFormat format;
    };
    // Header keywords and B, F or N lines point to GMT; percentages, commas, colons and nv lines
    // point to gdaldem. Four plain numbers fit both, so the order of the lines decides: "0 0 100
    // 0" and "100 0 200 0" chain as slices 0..100 and 100..200, while "0 0 0 0" would be a slice
    // of no height.
    const Case kCases[] = {
        { "# COLOR_MODEL = RGB\n0 0 0 0\n", F::Gmt },
        { "# HARD_HINGE\n0 1 2 3\n", F::Gmt },
        { "# RANGE = 0/1\n0 1 2 3\n", F::Gmt },
        { "# CYCLIC\n0 1 2 3\n", F::Gmt },
        { "0 red\nB black\n", F::Gmt },
        { "0 0 0 0\n1 2 3 4\nN 128\n", F::Gmt },
        { "nv 0 0 0\n0 0 1 2\n1 0 2 3\n", F::Gdal },
        { "50% 0 0 0\n", F::Gdal },
        { "0,0,0,0\n", F::Gdal },
        { "0:0:0:0\n", F::Gdal },
        { "0 red 1 blue ;x, y\n", F::Gmt },
        { "0 red 1 blue L\n", F::Gmt },
        { "0 red L\n", F::Gmt },
        { "0 - 1 -\n", F::Gmt },
        { "0 1 2 3 4 5 6 7\n", F::Gmt },
        { "0 red 1 blue\n", F::Gmt },
        { "0 0/0/0 1 0/0/0\n", F::Gmt },
        { "0 red\n1 blue\n", F::Gdal },
        { "0 red 255\n", F::Gdal },
        { "0 1 2 3 255\n", F::Gdal },
        { "0 0 0 0\n100 255 255 255\n", F::Gdal }, // 0 is not where the next line starts
        { "0 0 100 0\n100 0 200 0\n", F::Gmt },    // lines that chain like slices
        { "0 0 0 0\n0 255 255 255\n", F::Gdal },   // not rising
        { "0 0 0 0 # sea\n", F::Gdal },            // a comment where only gdaldem has room for one
        { "0 red #sea\n", F::Gdal },
        { "0 0 0 0 255 # sea\n", F::Gdal },
        { "0 0 0 0 255 9\n", F::Gdal },
        { "0 1 2 3 4 5 6\n", F::Gdal },
        { "0 red 1 #0000ff\n", F::Gmt }, // a GMT colour, not a comment
        { "0 red 1 blue ;# label\n", F::Gmt },
        { "0 128 100 200\n", F::Gmt }, // a single rising slice of greys
        { "# plain comment\n", F::Gdal },
        { "", F::Gdal },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        // No name is given, so the content alone must settle the format.
        EXPECT_EQ(c.format, DetectColourTableFormat(SplitTableLines(c.text)));
    }
}

// Lines of four numbers read both ways; the file's name settles it where there is one.
TEST(DetectColourTableFormat, LetsTheNameDecideWhatReadsBothWays)
{
    // As GMT slices these are greys from -8000 to 0 and from 0 to 200; as gdaldem lines they are
    // the heights -8000 and 0 with a red, green and blue each.
    const auto lines = SplitTableLines("-8000 0 0 128\n0 200 200 255\n");
    struct Case {
        const char* name;
        ColourTableFormat format;
    };
    constexpr Case kCases[] = {
        { "sea.txt", ColourTableFormat::Gdal }, { "sea.clr", ColourTableFormat::Gdal },
        { "sea.cpt", ColourTableFormat::Gmt },  { "SEA.CPT", ColourTableFormat::Gmt },
        { "", ColourTableFormat::Gmt }, // chained slices, without a name to say otherwise
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.format, DetectColourTableFormat(lines, c.name));
    }
    // What only one format can be does not ask the name.
    EXPECT_EQ(ColourTableFormat::Gmt, DetectColourTableFormat(SplitTableLines("0 red 10 blue\n"), "x.txt"));
    // Five numbers fit gdaldem's height, colour and alpha but no GMT slice, so the .cpt name is
    // overruled.
    EXPECT_EQ(ColourTableFormat::Gdal, DetectColourTableFormat(SplitTableLines("0 0 0 255 255\n"), "x.cpt"));
    // Keys and colours are a categorical GMT table in a .cpt, gdaldem's "z name" elsewhere.
    EXPECT_EQ(ColourTableFormat::Gmt, DetectColourTableFormat(SplitTableLines("1 red\n2 blue\n"), "x.cpt"));
    EXPECT_EQ(ColourTableFormat::Gdal, DetectColourTableFormat(SplitTableLines("1 red\n2 blue\n"), "x.txt"));
}

TEST(LooksLikeColourTable, TellsTablesFromPngs)
{
    struct Case {
        std::string bytes;
        bool table;
    };
    // True means the bytes are worth passing to the table's reader, not that it will accept them:
    // 5000 characters of comment followed by a NUL count as a table here, while the reader refuses
    // a NUL anywhere.
    const Case kCases[] = {
        { "# GMT table\n0 red 1 blue\n", true },
        { "\xEF\xBB\xBF"
          "0 0 0 0\n",
          true },
        { "\n\n  -100 black\n", true },
        { "B black\n", true },
        { "nv 0 0 0\n", true },
        { "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, false },
        { "", false },
        { "  \n", false },
        { "hello\n", false },
        { "0 red\0"s, false },
        { std::string(5000, '#') + "\0"s, true },             // only the first 4 KiB are looked at
        { std::string(5000, '\n') + "0 red 1 blue\n", true }, // after any blank space
        { "\xEF\xBB\xBF\xEF\xBB\xBF"
          "0 0 0 0\n",
          true }, // the table's reader then says what is wrong
        { std::string(5000, ' '), false },
        { "\x1B[1m0 0 0 0\n", false },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 40)));
        // The function takes raw bytes, as a file gives them, so NULs are passed on by the
        // string's length and do not end the input.
        EXPECT_EQ(
            c.table,
            LooksLikeColourTable(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size())));
    }
}

TEST(ColourTableEntries, SurvivesHostileText)
{
    // Random texts from the tables' own alphabet: each must be read or refused with an Error, with
    // no other exception (and no undefined behaviour under the sanitizers).
    constexpr std::string_view kAlphabet = "0123456789.+-eE/#%;:, \t\n\rBFNLUredbluhsvRGBCOLOR_MODEL=RANGEHINGEnv@p";
    // The seed is fixed, so a text that fails comes up again on the next run.
    std::mt19937 random(12345);
    // Both ends of the distribution are included, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 200);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // The length is drawn once, before the first character, and may be 0, which tries the
        // empty text too.
        for (int n = length(random); n > 0; --n) {
            text += kAlphabet[pick(random)];
        }
        for (const PaletteKind kind : kKinds) {
            // An Error is a proper refusal and is passed over. Anything else thrown leaves the
            // test body and is reported by GoogleTest as a failure.
            try {
                static_cast<void>(ColourTableEntries(text, kind));
            } catch (const Error&) {
            }
        }
    }
}

TEST(ColourTableEntries, ReadsTheLargestTableQuickly)
{
    // Nearly 1 MiB of slices: read in one pass, with 256 look-ups.
    std::string table = "# COLOR_MODEL = hsv\n";
    // A line here is far shorter than 64 bytes, so stopping that much early keeps the text under
    // the limit. Each slice starts at the height and hue where the last one ended, leaving neither
    // gap nor overlap.
    for (int i = 0; table.size() < kColourTableMaxBytes - 64; ++i) {
        table += std::to_string(i) + " " + std::to_string(i % 360) + "-1-1 " + std::to_string(i + 1) + " "
            + std::to_string((i + 1) % 360) + "-1-1\n";
    }
    const Entries entries = ColourTableEntries(table, PaletteKind::kLand);
    // 8 m is the start of the slice from 8 to 9. Hue 8 has green at 255 * 8 / 60 = 34, or 0x22.
    EXPECT_EQ(Hex(0xFF2200), Hex(entries[0])); // 8 m: hue 8
}

// ---------------------------------------------------------------------------------------------
// Running gmt and gdaldem

std::optional<fs::path> FindOnPath(std::string_view program)
{
    // getenv gives null when PATH is not set. The empty string then yields no folders, and the
    // program counts as not found.
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    // An empty entry in PATH stands for the current directory, as it does for the shell.
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
        // Folders are tried in PATH's order and the first hit wins, so the tests use the program a
        // shell would start.
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

using test::TempDir;

std::string Quoted(const fs::path& path)
{
    // In single quotes the shell leaves blanks, $ and wildcards in a path as they are.
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

// The command's standard output; its errors go to the test's log.
std::string RunCommand(const std::string& command)
{
    // A failed command is recorded without ending the test. The caller goes on with an empty
    // string and must cope with one; Compare, for instance, checks for a table without slices.
    const std::optional<std::string> output = test::CommandOutput(command);
    if (!output)
        ADD_FAILURE() << command << " failed";
    return output.value_or("");
}

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps line ends as they are in the file, which the readers under test have to
    // handle themselves. A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Any earlier content is replaced. The stream is a temporary that closes at the end of the
// statement, so the file is complete before a command started next reads it.
void WriteFile(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// The heights the palette entries stand for, written out again so as not to borrow the module's.
std::vector<double> EntryHeights(PaletteKind kind)
{
    std::vector<double> heights;
    for (int i = 0; i < 256; ++i) {
        // Entry 1 is 24 m on land and -48 m at sea. The heights are whole numbers, so writing them
        // into grids as integers loses nothing.
        heights.push_back(kind == PaletteKind::kLand ? 16 * i + 8 : -(32 * i + 16));
    }
    return heights;
}

// Pixels of an ENVI raster of Byte bands, band after band: three bands, or one for a grey image.
std::vector<std::uint32_t> EnviPixels(const fs::path& raw, std::size_t count)
{
    const std::string bytes = ReadFile(raw);
    // The number of bands follows from the file's size: 768 bytes for 256 pixels are three bands.
    // A missing or empty file gives 0 bands and is reported below. The count must not be zero.
    const std::size_t bands = bytes.size() / count;
    std::vector<std::uint32_t> pixels;
    if (bands != 1 && bands != 3) {
        ADD_FAILURE() << raw << " has " << bytes.size() << " bytes for " << count << " pixels";
        return pixels;
    }
    const auto byte = [&bytes](std::size_t i) {
        // By way of unsigned char, since a plain char may be signed and a byte of 128 or more
        // would then turn into a huge number.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    for (std::size_t i = 0; i < count; ++i) {
        // Bands follow one another whole, so with 256 pixels the green of pixel 5 is byte 261 and
        // its blue byte 517. With a single band the three channels share one byte.
        const std::size_t g = bands == 3 ? count + i : i;
        const std::size_t b = bands == 3 ? 2 * count + i : i;
        pixels.push_back(byte(i) << 16 | byte(g) << 8 | byte(b));
    }
    return pixels;
}

int ChannelDifference(std::uint32_t a, std::uint32_t b)
{
    // The result is the worst channel and not a sum: 0x102030 and 0x112E30 differ by 1, 14 and 0,
    // which gives 14.
    int largest = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // The channels become int before the subtraction, because an unsigned difference below
        // zero would wrap around.
        largest =
            std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return largest;
}

// ---------------------------------------------------------------------------------------------
// GMT as the oracle

constexpr const char* kGmtCptFolder = "/usr/share/gmt/cpt";

// A table as `gmt makecpt` writes it: explicit slices with one colour field each, r/g/b or h-s-v.
struct OracleSlice {
    // The slice runs from z0 up to z1, with c0 and c1 as the colours at those ends. The parts are
    // 0 to 1 for red, green and blue; for HSV they are the hue in degrees, then saturation and
    // value.
    double z0;
    std::array<double, 3> c0;
    double z1;
    std::array<double, 3> c1;
};

struct OracleTable {
    std::vector<OracleSlice> slices;
    // Set once a B line has been read, as foreground is by an F line. OracleColourAt reads them
    // without asking whether they are set, so it relies on makecpt writing both for a table that
    // is not cyclic.
    std::optional<std::array<double, 3>> background;
    std::optional<std::array<double, 3>> foreground;
    // Says how the three parts of each colour in the table are to be read, the background and
    // foreground included.
    bool hsv { false };
    bool cyclic { false };
};

std::array<double, 3> OracleHsvToRgb(const std::array<double, 3>& hsv)
{
    // Splits the circle into six sectors of 60 degrees; hue 360 wraps to sector 0, so it is red
    // like hue 0.
    const double h = std::fmod(hsv[0], 360.0) / 60.0;
    const double s = hsv[1];
    const double v = hsv[2];
    const double c = v * s;
    // The middle channel, which rises and falls within each pair of sectors. For hue 30 at full
    // saturation and value, h is 0.5, c is 1 and x is 0.5, giving (1, 0.5, 0).
    const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
    // What saturation leaves over is added to all three channels, so that the largest equals v.
    const double m = v - c;
    std::array<double, 3> rgb;
    switch (static_cast<int>(h)) {
    case 0: rgb = { c, x, 0 }; break;
    case 1: rgb = { x, c, 0 }; break;
    case 2: rgb = { 0, c, x }; break;
    case 3: rgb = { 0, x, c }; break;
    case 4: rgb = { x, 0, c }; break;
    default: rgb = { c, 0, x }; break;
    }
    return { rgb[0] + m, rgb[1] + m, rgb[2] + m };
}

// r/g/b as 0-1, or h-s-v as it is.
std::array<double, 3> OracleColour(const std::string& text)
{
    // The separator tells the notation: a slash for r/g/b, otherwise dashes for h-s-v. This
    // matches the -Fr and -Fh that Makecpt asks for.
    const char separator = text.find('/') != std::string::npos ? '/' : '-';
    std::array<double, 3> parts {};
    std::stringstream in(text);
    std::string part;
    for (double& p : parts) {
        // Fewer than three parts, such as a lone grey or a colour name, is reported as a failure,
        // and the parts still missing stay 0.
        if (!std::getline(in, part, separator)) {
            ADD_FAILURE() << "makecpt wrote the colour " << text;
            return parts;
        }
        p = std::stod(part);
    }
    // Scaling applies to r/g/b alone; dividing a hue by 255 would turn it into another colour.
    if (separator == '/') {
        for (double& p : parts) {
            p /= 255.0;
        }
    }
    return parts;
}

OracleTable ParseMakecptOutput(const std::string& text, bool hsv)
{
    OracleTable table;
    table.hsv = hsv;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Cuts a label off. Without a semicolon find gives npos, and substr then keeps the whole
        // line.
        line = line.substr(0, line.find(';'));
        std::stringstream in(line);
        std::vector<std::string> fields;
        for (std::string field; in >> field;) {
            fields.push_back(field);
        }
        if (fields.empty()) {
            continue;
        }
        if (fields[0][0] == '#') {
            // Once seen, the mark stays set through the comments that follow. Nothing else is
            // taken from comment lines, since the caller passes in the colour model.
            table.cyclic = table.cyclic || line.find("CYCLIC") != std::string::npos;
        } else if (fields[0] == "B" || fields[0] == "F") {
            (fields[0] == "B" ? table.background : table.foreground) = OracleColour(fields.at(1));
        } else if (fields[0] != "N") {
            // A slice has four fields here; an annotation flag in a fifth is passed over. With
            // fewer, at() throws and the test fails rather than reading past the end.
            table.slices.push_back({ std::stod(fields.at(0)), OracleColour(fields.at(1)), std::stod(fields.at(2)),
                                     OracleColour(fields.at(3)) });
        }
    }
    return table;
}

std::uint32_t OracleRgb(std::array<double, 3> colour, bool hsv)
{
    // The change to RGB comes last, after OracleColourAt has mixed the HSV parts. Converting the
    // ends first would mix in the wrong model.
    if (hsv) {
        colour = OracleHsvToRgb(colour);
    }
    std::uint32_t rgb = 0;
    for (const double c : colour) {
        // Clamping keeps tiny overshoots from the arithmetic inside a byte, and rounding is to the
        // nearest step. Each turn shifts the earlier channels up, so red ends in the top byte.
        rgb = rgb << 8 | static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
    }
    return rgb;
}

std::uint32_t OracleColourAt(const OracleTable& table, double z)
{
    // There must be at least one slice, and the slices must run upwards without gaps; front and
    // back give the ends of the table.
    const std::vector<OracleSlice>& s = table.slices;
    if (table.cyclic) {
        // Brings the height back into the table by whole lengths. For a table from -500 to 0 and z
        // = 8, the offset is 508, floor(508 / 500) is 1 and the result is -492. Flooring works for
        // heights below the table as well.
        const double length = s.back().z1 - s.front().z0;
        z = s.front().z0 + (z - s.front().z0) - std::floor((z - s.front().z0) / length) * length;
    }
    if (z < s.front().z0) {
        return OracleRgb(*table.background, table.hsv);
    }
    // Strictly above: a height equal to the table's upper end still belongs to the last slice, as
    // one equal to the lower end does to the first.
    if (z > s.back().z1) {
        return OracleRgb(*table.foreground, table.hsv);
    }
    std::size_t k = 0;
    // A height on a boundary moves on to the upper slice, the rule the hand-made tables check with
    // a change at exactly 8 m. The search stops at the last slice, so k stays in range.
    while (k + 1 < s.size() && z >= s[k].z1) {
        ++k;
    }
    // 0 at the lower end and 1 at the upper; z1 must be greater than z0, or this divides by zero.
    const double t = (z - s[k].z0) / (s[k].z1 - s[k].z0);
    std::array<double, 3> colour {};
    for (int i = 0; i < 3; ++i) {
        colour[i] = s[k].c0[i] + t * (s[k].c1[i] - s[k].c0[i]);
    }
    return OracleRgb(colour, table.hsv);
}

bool HasKeyLine(const std::string& text, char key)
{
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        // The key must be followed by a blank, so a word that merely begins with the letter does
        // not count. The length is checked first, which keeps first + 1 inside the line.
        if (first != std::string::npos && line[first] == key && first + 1 < line.size()
            && (line[first + 1] == ' ' || line[first + 1] == '\t')) {
            return true;
        }
    }
    return false;
}

// Gives GMT's answer for a table file. Makecpt has gmt write the table out with explicit slices,
// and Compare samples them at the palette's heights and holds the entries of the module against
// them. Both calls are const, but they run programs in the object's own temporary folder.
class GmtOracle {
public:
    explicit GmtOracle(fs::path gmt)
        : m_gmt(std::move(gmt))
    {
    }

    // `gmt makecpt -C<table>` with no -T, written at full precision. A table without its own B or F
    // line gets GMT's COLOR_BACKGROUND and COLOR_FOREGROUND there.
    [[nodiscard]] OracleTable Makecpt(const fs::path& table) const
    {
        // The command starts in the temporary folder because gmt leaves files where it runs.
        // Seventeen significant digits are enough to carry a double through text and back
        // unchanged, so slice boundaries do not shift.
        const std::string base = "cd " + Quoted(m_dir / "") + " && " + m_gmt.string() + " makecpt -C" + Quoted(table)
            + " --FORMAT_FLOAT_OUT=%.17g";
        // gmt runs twice for a table. The first output tells whether GMT interpolates in HSV, the
        // second is asked for in that model, so the oracle mixes the same parts as GMT does.
        const bool hsv = RunCommand(base).find("COLOR_MODEL = hsv") != std::string::npos;
        return ParseMakecptOutput(RunCommand(base + (hsv ? " -Fh" : " -Fr")), hsv);
    }

    // Compares both palettes of the table with GMT's colours; returns the largest channel difference.
    int Compare(const fs::path& table) const
    {
        SCOPED_TRACE(table.string());
        const OracleTable oracle = Makecpt(table);
        // OracleColourAt needs at least one slice, so a table that gmt could not write has to end
        // here.
        if (oracle.slices.empty()) {
            ADD_FAILURE() << "makecpt gave no slices";
            return 0;
        }
        int largest = 0;
        for (const PaletteKind kind : kKinds) {
            SCOPED_TRACE(KindName(kind));
            Entries entries {};
            try {
                // Read without the file's name, so for these tables the format must be recognised
                // from their content.
                entries = ColourTableEntries(ReadFile(table), kind);
            } catch (const Error& e) {
                ADD_FAILURE() << e.what();
                // A refusal for one palette is recorded, and the other one is still compared.
                continue;
            }
            const std::vector<double> heights = EntryHeights(kind);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const std::uint32_t expected = OracleColourAt(oracle, heights[i]);
                const int difference = ChannelDifference(expected, entries[i]);
                largest = std::max(largest, difference);
                // One step per channel is allowed, since the two sides round separately computed
                // numbers. A difference of 2 fails.
                EXPECT_LE(difference, 1) << "entry " << i << " at " << heights[i] << " m: GMT " << Hex(expected)
                                         << ", ours " << Hex(entries[i]);
            }
        }
        return largest;
    }

private:
    fs::path m_gmt;
    TempDir m_dir; // where gmt leaves its gmt.history
};

std::vector<fs::path> CptFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".cpt") {
            files.push_back(entry.path());
        }
    }
    // Directories are listed in no set order; sorting makes the log and the order of failures the
    // same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// GMT's categorical tables: key and colour only.
bool IsCategorical(const fs::path& table)
{
    std::stringstream lines(ReadFile(table));
    for (std::string line; std::getline(lines, line);) {
        std::stringstream in(line.substr(0, line.find(';')));
        std::vector<std::string> fields;
        for (std::string field; in >> field;) {
            fields.push_back(field);
        }
        // A slice needs at least four fields, two heights and two colours, so a line of up to
        // three that is no comment or key line marks the table. "1 red" and "1 red L" both match.
        // The label has been cut off above, or its words would count as fields.
        if (!fields.empty() && fields[0][0] != '#' && fields[0] != "B" && fields[0] != "F" && fields[0] != "N"
            && fields.size() <= 3) {
            return true;
        }
    }
    return false;
}

std::optional<fs::path> Folder(const char* name)
{
    const fs::path folder = fs::path(kGmtCptFolder) / name;
    // No value when the folder is not installed, which callers turn into a skip.
    return fs::is_directory(folder) ? std::optional(folder) : std::nullopt;
}

TEST(GmtOracle, AgreesWithMakecptOnGmtsOwnTables)
{
    const std::optional<fs::path> gmt = FindOnPath("gmt");
    const std::optional<fs::path> folder = Folder("gmt");
    if (!gmt || !folder) {
        // The skip returns from the test, so the optionals are known to hold values when they are
        // read below.
        GTEST_SKIP() << "needs gmt on PATH and " << kGmtCptFolder << "/gmt (Debian: gmt, gmt-common)";
    }
    const GmtOracle oracle(*gmt);
    int tables = 0;
    int largest = 0;
    for (const fs::path& table : CptFiles(*folder)) {
        if (!IsCategorical(table)) {
            // The largest difference is for the log; failures are recorded inside Compare.
            largest = std::max(largest, oracle.Compare(table));
            ++tables;
        }
    }
    std::cout << tables << " tables of gmt/, largest channel difference " << largest << "\n";
    // A folder with no usable table would otherwise pass without having compared anything.
    EXPECT_GT(tables, 0);
}

TEST(GmtOracle, AgreesWithMakecptOnTheOtherCollections)
{
    const std::optional<fs::path> gmt = FindOnPath("gmt");
    if (!gmt || !fs::is_directory(kGmtCptFolder)) {
        GTEST_SKIP() << "needs gmt on PATH and " << kGmtCptFolder << " (Debian: gmt, gmt-common)";
    }
    const GmtOracle oracle(*gmt);
    for (const char* collection : { "cpt-city", "cmocean", "SCM", "matlab", "matplotlib", "google", "panoply" }) {
        const std::optional<fs::path> folder = Folder(collection);
        // Installations may lack some collections. A missing one is passed over, and the others
        // are still compared.
        if (!folder) {
            continue;
        }
        int tables = 0;
        int largest = 0;
        for (const fs::path& table : CptFiles(*folder)) {
            if (!IsCategorical(table)) {
                largest = std::max(largest, oracle.Compare(table));
                ++tables;
            }
        }
        std::cout << tables << " tables of " << collection << "/, largest channel difference " << largest << "\n";
    }
}

TEST(GmtOracle, AgreesWithMakecptOnHandWrittenTables)
{
    const std::optional<fs::path> gmt = FindOnPath("gmt");
    if (!gmt) {
        GTEST_SKIP() << "gmt is not on PATH";
    }
    // In the CMYK tables a slice has ten fields, a height and four percentages twice over: "-8192
    // 100 0 0 50 0 0 0 0 0" runs from a dark cyan at -8192 m to white at 0. In the table with
    // RANGE = -5000/2500 and no hinge, the boundary at 50 lies halfway and lands on -1250 m.
    const std::string kTables[] = {
        "0 red 4096 blue\n",
        "-8192 black 0 white\nB 10/20/30\n",
        "# COLOR_MODEL = hsv\n-8192 0-1-1 0 300-1-1\n0 300-1-1 4096 10-0.5-1\n",
        "# COLOR_MODEL = HSV\n-8192 0 1 1 0 300 1 1\n0 300 1 1 4096 10 0.5 1\nB 60 1 1\n",
        "# COLOR_MODEL = +HSV\n-8192 navy 0 lightblue\n0 darkgreen 4096 white\n",
        "# COLOR_MODEL = CMYK\n-8192 100 0 0 50 0 0 0 0 0\n0 0 0 0 0 4096 10 40 90 30\n",
        "-8192 0 0 255 -2000 0 255 255\n-2000 0 128 0 1000 240 240 80 L\n1000 lightbrown 3000 gray70 U ;a\n"
        "3000 - 3500 -\n3500 white 4096 - B\nF 1-1-1\n",
        "# HARD_HINGE\n# RANGE = -6000/3000\n-1 red -0.5 green\n-0.5 green 0 blue\n0 yellow 0.5 cyan\n"
        "0.5 cyan 1 white\n",
        "# HINGE = 500\n# RANGE = -7000/4000\n-1 red -0.5 green\n-0.5 green 0 blue\n0 yellow 0.5 cyan\n"
        "0.5 cyan 1 white\n",
        "# SOFT_HINGE\n# RANGE = -3000/3000\n-1 red -0.5 green\n-0.5 green 0 blue\n0 yellow 0.5 cyan\n"
        "0.5 cyan 1 white\n",
        "# RANGE = -5000/2500\n0 red 50 green\n50 green 100 blue\n",
        "# HARD_HINGE\n# RANGE = 100/3000\n-1 red -0.5 green\n-0.5 green 0 blue\n0 yellow 0.5 cyan\n"
        "0.5 cyan 1 white\n",
        "# HARD_HINGE\n# RANGE = -6000/-100\n-1 red -0.5 green\n-0.5 green 0 blue\n0 yellow 0.5 cyan\n"
        "0.5 cyan 1 white\n",
        "# HARD_HINGE\n# RANGE = -3000/3000\n0 red 2 green\n2 green 4 blue\nB white\n",
        "# HARD_HINGE\n# RANGE = -6000/3000\n-1 red -0.5 green\n-0.5 green 0.5 blue\n0.5 yellow 1 cyan\n",
        "# CYCLIC\n0 red 100 blue\n100 green 300 yellow\n",
        "# COLOR_MODEL = hsv\n# CYCLIC\n-500 0-1-1 0 359-1-1\n",
    };
    const GmtOracle oracle(*gmt);
    const TempDir dir;
    int largest = 0;
    for (const std::string& text : kTables) {
        SCOPED_TRACE(text);
        // The same file is rewritten for each table, so every comparison must finish before the
        // next text is written.
        WriteFile(dir / "table.cpt", text);
        largest = std::max(largest, oracle.Compare(dir / "table.cpt"));
    }
    std::cout << "hand-written tables: largest channel difference " << largest << "\n";
}

TEST(GmtOracle, RefusesGmtsCategoricalTables)
{
    // Reading these tables needs GMT's files but not the program, so the test runs without gmt on
    // PATH.
    if (!fs::is_directory(kGmtCptFolder)) {
        GTEST_SKIP() << kGmtCptFolder << " is missing (Debian: gmt-common)";
    }
    int tables = 0;
    for (const fs::directory_entry& folder : fs::directory_iterator(kGmtCptFolder)) {
        if (!folder.is_directory()) {
            continue;
        }
        for (const fs::path& table : CptFiles(folder.path())) {
            if (IsCategorical(table)) {
                SCOPED_TRACE(table.string());
                // The name is passed along because two-field lines would otherwise read as
                // gdaldem's heights and colour names and raise no error. "(no error)" does not
                // contain the message, so a table that is accepted fails here.
                EXPECT_NE(std::string::npos,
                          ErrorText(ReadFile(table), table.string()).find("カテゴリ別の表には対応していません"));
                ++tables;
            }
        }
    }
    std::cout << tables << " categorical tables refused\n";
}

// The tables a master table without a RANGE leaves one colour for all land and one for all sea
// are those warned of, and none other.
TEST(GmtOracle, WarnsOfGmtsMasterTablesThatColourAPaletteAlike)
{
    if (!fs::is_directory(kGmtCptFolder)) {
        GTEST_SKIP() << kGmtCptFolder << " is missing (Debian: gmt-common)";
    }
    // True for a palette of a single colour. Land and sea are asked separately below, since one
    // may be white throughout and the other black.
    const auto alike = [](const Entries& entries) {
        return std::ranges::all_of(entries, [&entries](std::uint32_t rgb) { return rgb == entries[0]; });
    };
    int tables = 0;
    int warned = 0;
    for (const fs::directory_entry& folder : fs::directory_iterator(kGmtCptFolder)) {
        if (!folder.is_directory()) {
            continue;
        }
        for (const fs::path& table : CptFiles(folder.path())) {
            if (IsCategorical(table)) {
                continue;
            }
            SCOPED_TRACE(table.string());
            const std::string text = ReadFile(table);
            const ColourTablePalette land = ReadColourTable(text, PaletteKind::kLand, table.string());
            const ColourTablePalette sea = ReadColourTable(text, PaletteKind::kSea, table.string());
            EXPECT_EQ(land.warnings, sea.warnings);
            // Checked in both directions: a warning without two flat palettes fails, and so do two
            // flat palettes without a warning.
            EXPECT_EQ(alike(land.entries) && alike(sea.entries), !land.warnings.empty());
            ++tables;
            warned += land.warnings.empty() ? 0 : 1;
        }
    }
    std::cout << warned << " of " << tables << " tables warned of\n";
    // Guards against a folder in which the warning never comes up, where the loop would prove
    // little.
    EXPECT_GT(warned, 0);
}

// GMT's own colours at the heights: a one-row grid of them painted by grdimage into a PNG, whose
// bands gdal_translate writes out raw.
std::vector<std::uint32_t> GrdimageColours(const fs::path& gmt, const fs::path& gdalTranslate, const fs::path& cpt,
                                           const std::vector<double>& heights, const TempDir& dir)
{
    std::string cells;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // Each height sits in the middle of its own cell: the first land line is "0.5 0.5 8". The
        // cast to long drops only zeros, as the heights are whole.
        cells += std::to_string(i) + ".5 0.5 " + std::to_string(static_cast<long>(heights[i])) + "\n";
    }
    WriteFile(dir / "cells.xyz", cells);
    const std::string n = std::to_string(heights.size());
    const std::string gmtIn = "cd " + Quoted(dir / "") + " && " + gmt.string();
    // For 256 heights the region is 0 to 256 by 0 to 1 with cells of 1, and -r makes the points
    // cell centres, which fits the .5 written above. The steps build on one another through files
    // in the folder, so their order matters.
    RunCommand(gmtIn + " xyz2grd cells.xyz -R0/" + n + "/0/1 -I1 -r -Ggrid.nc");
    RunCommand(gmtIn + " grdimage grid.nc -C" + Quoted(cpt) + " -Aimage.png -JX" + n + "c/1c");
    // BSQ writes the bands one after another, the order EnviPixels expects.
    RunCommand(gdalTranslate.string() + " -q -of ENVI -co INTERLEAVE=BSQ " + Quoted(dir / "image.png") + " "
               + Quoted(dir / "image.raw"));
    return EnviPixels(dir / "image.raw", heights.size());
}

TEST(GmtOracle, AgreesWithGrdimagesPaint)
{
    const std::optional<fs::path> gmt = FindOnPath("gmt");
    const std::optional<fs::path> gdalTranslate = FindOnPath("gdal_translate");
    const std::optional<fs::path> folder = Folder("gmt");
    if (!gmt || !gdalTranslate || !folder) {
        GTEST_SKIP() << "needs gmt and gdal_translate on PATH and " << kGmtCptFolder << "/gmt";
    }
    const TempDir dir;
    // GMT's tables with their own B and F lines, and hand-written ones with and without them.
    std::vector<fs::path> tables;
    for (const char* name : { "globe", "etopo1", "earth", "relief", "topo", "sealand", "geo", "dem2", "cyclic" }) {
        tables.push_back(*folder / (std::string(name) + ".cpt"));
    }
    const std::string kHandWritten[] = {
        "# COLOR_MODEL = HSV\n-8192 0 1 1 0 300 1 1\n0 300 1 1 4096 10 0.5 1\nB 60 1 1\nF 0 0 1\n",
        "# COLOR_MODEL = +HSV\n-8192 navy 0 lightblue\n0 darkgreen 4096 white\nB red\nF red\n",
        "# COLOR_MODEL = CMYK\n-8192 100 0 0 50 0 0 0 0 0\n0 0 0 0 0 4096 10 40 90 30\nB red\nF red\n",
        "# CYCLIC\n0 red 100 blue\n100 green 300 yellow\nB black\nF black\n",
        "-8192 0 0 255 -2000 0 255 255\n-2000 0 128 0 1000 240 240 80 L\n1000 lightbrown 3000 gray70 U ;a\n"
        "3000 - 3500 -\n3500 white 4096 - B\nB 1-1-1\nF 9/8/7\n",
        "-4000 navy 0 lightblue\n0 darkgreen 2000 yellow\n",
        "# COLOR_MODEL = hsv\n-4000 240-1-0.5 0 180-1-1\n0 120-1-0.5 2000 60-1-1\nB red\n",
        "# COLOR_MODEL = CMYK\n-4000 100 0 0 50 0 0 0 0 0\n0 0 0 0 0 2000 10 40 90 30\nF 0/0/100/0\n",
    };
    for (std::size_t i = 0; i < std::size(kHandWritten); ++i) {
        // The path goes into the list first, because the next line writes to tables.back().
        tables.push_back(dir / ("hand" + std::to_string(i) + ".cpt"));
        WriteFile(tables.back(), kHandWritten[i]);
    }
    int largest = 0;
    for (const fs::path& table : tables) {
        SCOPED_TRACE(table.string());
        const std::string source = ReadFile(table);
        // The static table makecpt makes, not the master name, which grdimage would fit to the grid;
        // a table without a B or an F line as it is, so that grdimage paints its own defaults.
        const bool withKeys = HasKeyLine(source, 'B') && HasKeyLine(source, 'F');
        // Both keys are needed: a table with just one of them is handed to grdimage as it is. The
        // static table is made once, before the loop, and serves both palettes.
        if (withKeys) {
            WriteFile(dir / "static.cpt",
                      RunCommand("cd " + Quoted(dir / "") + " && " + gmt->string() + " makecpt -C" + Quoted(table)
                                 + " --FORMAT_FLOAT_OUT=%.17g"));
        }
        for (const PaletteKind kind : kKinds) {
            SCOPED_TRACE(KindName(kind));
            const Entries entries = ColourTableEntries(source, kind);
            const std::vector<std::uint32_t> painted =
                GrdimageColours(*gmt, *gdalTranslate, withKeys ? dir / "static.cpt" : table, EntryHeights(kind), dir);
            // The loop below indexes both lists with one counter, so unequal lengths have to stop
            // the test.
            ASSERT_EQ(entries.size(), painted.size());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const int difference = ChannelDifference(painted[i], entries[i]);
                largest = std::max(largest, difference);
                EXPECT_LE(difference, 1) << "entry " << i << ": grdimage " << Hex(painted[i]) << ", ours "
                                         << Hex(entries[i]);
            }
        }
    }
    std::cout << "grdimage: largest channel difference " << largest << "\n";
}

// ---------------------------------------------------------------------------------------------
// gdaldem as the oracle

class GdalOracle {
public:
    // Keeps the program's path. The grid, the colour file and the output live in the object's own
    // folder and are replaced on each call of Colours.
    explicit GdalOracle(fs::path gdaldem)
        : m_gdaldem(std::move(gdaldem))
    {
    }

    // gdaldem's colours for the palette's heights: a one-row grid of them, with the palette's lowest
    // and highest heights added so that percentages refer to the same range, painted into raw bands.
    [[nodiscard]] std::vector<std::uint32_t> Colours(const std::string& colourFile, PaletteKind kind) const
    {
        std::vector<double> heights = EntryHeights(kind);
        // Remembers 256 before the two extra heights are added, so that their colours can be cut
        // off again at the end.
        const std::size_t entries = heights.size();
        heights.push_back(kind == PaletteKind::kLand ? 0 : -8191);
        heights.push_back(kind == PaletteKind::kLand ? 4095 : 0);
        // The header of an ASCII grid: 258 columns in a single row, so the output pixels come in
        // the order of the heights.
        std::string grid =
            "ncols " + std::to_string(heights.size()) + "\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
        for (const double height : heights) {
            grid += std::to_string(static_cast<long>(height)) + " ";
        }
        WriteFile(m_dir / "grid.asc", grid + "\n");
        WriteFile(m_dir / "colours.txt", colourFile);
        // GDAL would otherwise take the grid's statistics (for percentages) from the last grid's .aux.xml.
        fs::remove(m_dir / "grid.asc.aux.xml");
        // Removed so that a failed run cannot pass off the previous picture as its own; a missing
        // file is then reported by EnviPixels.
        fs::remove(m_dir / "colours.raw");
        RunCommand(m_gdaldem.string() + " color-relief -q -of ENVI -co INTERLEAVE=BSQ " + Quoted(m_dir / "grid.asc")
                   + " " + Quoted(m_dir / "colours.txt") + " " + Quoted(m_dir / "colours.raw"));
        std::vector<std::uint32_t> colours = EnviPixels(m_dir / "colours.raw", heights.size());
        // Drops the colours of the two added heights. After a failure the list may be empty and is
        // filled up with zeros instead, but the failure has been recorded by then.
        colours.resize(entries);
        return colours;
    }

private:
    fs::path m_gdaldem;
    TempDir m_dir;
};

TEST(GdalOracle, AgreesExactlyWithGdaldem)
{
    const std::optional<fs::path> gdaldem = FindOnPath("gdaldem");
    if (!gdaldem) {
        GTEST_SKIP() << "gdaldem is not on PATH (Debian: gdal-bin)";
    }
    // The narrow ramps from -5000 to -4999.9 and from 1234.5678 to 1234.5679 fall between two
    // entries each: -5008 and -4976 m at sea, 1224 and 1240 m on land. They test that the
    // neighbours come from the right side of the jump.
    const std::string kFiles[] = {
        "0 0 0 255\n1000 0 255 0\n2500 255 255 0\n4095 255 255 255\n",
        "-8191 0 0 64\n-4000 0 0 200\n-200 100 200 255\n0 200 255 255\n",
        "# unsorted, with comments, nv and alpha\nnv 0 0 0 0\n2000 200 100 0 255\n-3000 0 50 150 128\n"
        "/ another comment\n0 0 128 0\n-8000 0 0 50\n4000 255 255 255 0\n",
        "-6000:blue\n-2000\tcyan\n0, green\n1000 yellow\n2000 orange 200\n3000 Brown\n3500,AQUA\n"
        "3700 indigo\n3800 violet\n3900 purple\n4000 grey\n4050 gray\n4090 magenta\n-7000 red\n-7500 black\n"
        "-8000 white\n",
        "0% 0 0 0\n12.5% 10 20 30\n33.3% 90 80 70\n50% 100 150 200\n75% 255 0 0\n100% 255 255 255\n",
        "0% 0 0 0\n50% 255 0 0\n50% 0 0 255\n100% 255 255 255\n",
        // Repeated heights that are entry heights (1000 and 2056 m land, -2000 and -16 m sea), at 0,
        // at the first entry and at the last.
        "-8191 0 0 0\n-2000 255 0 0\n-2000 0 0 255\n-16 0 255 0\n-16 9 9 9\n0 0 0 0\n0 50 50 50\n"
        "1000 255 0 0\n1000 0 0 255\n2056 0 255 0\n2056 255 255 0\n2056 0 255 255\n4095 255 255 255\n",
        "8 1 1 1\n8 2 2 2\n100 3 3 3\n4088 5 5 5\n4088 6 6 6\n",
        "-8176 1 1 1\n-8176 2 2 2\n-100 3 3 3\n-16 5 5 5\n-16 6 6 6\n",
        "0 10.7 20.2 30.9\r\n4095 200.5 100.99 0\r\n",
        "500 12 34 56\n",
        "0 0 0 0\n4095 255 255 255\n",
        "-8191 255 0 0\n0 0 0 255\n",
        "-5000 0 0 0\n-4999.9 255 255 255\n1234.5678 17 200 3\n1234.5679 201 4 99\n",
        "# comments at the ends of lines, and fields past the alpha\n-8191 0 0 64 # deepest\n"
        "-4000 0 0 200 255 # deep, opaque\n0 100 200 255 #coast\n1000 green #lowland\n2000 yellow 128\n"
        "3000 90 60 30 255 7 7\n4095 255 255 255 0 x\n",
    };
    const GdalOracle oracle(*gdaldem);
    for (const std::string& file : kFiles) {
        SCOPED_TRACE(file);
        for (const PaletteKind kind : kKinds) {
            SCOPED_TRACE(KindName(kind));
            // The same text goes to both sides, without a name, so the module must also recognise
            // it as gdaldem's format.
            const Entries entries = ColourTableEntries(file, kind);
            const std::vector<std::uint32_t> expected = oracle.Colours(file, kind);
            ASSERT_EQ(entries.size(), expected.size());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                // No tolerance here, unlike the comparisons with GMT: gdaldem's adding of 0.45 and
                // truncation has to be matched to the last step.
                EXPECT_EQ(Hex(expected[i]), Hex(entries[i])) << "entry " << i;
            }
        }
    }
}

} // namespace
} // namespace orvane
