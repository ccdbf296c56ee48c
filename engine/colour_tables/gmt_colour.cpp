#include "colour_tables/gmt_colour.h"

#include "colour_tables/colour_table_text.h"
#include "colour_tables/gmt_colour_names.h"
#include "image/colour.h"
#include "text/ascii.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace orvane {
namespace {

constexpr double kMaxHue = 360.0;
constexpr double kMaxComponent = 255.0;
constexpr double kMaxPercent = 100.0;

bool InRange(double value, double high) { return value >= 0.0 && value <= high; }

std::optional<GmtColour> ColourFromName(std::string_view text)
{
    const std::string name = LowerAscii(text);
    const auto found =
        std::lower_bound(kGmtColourNames.begin(), kGmtColourNames.end(), name,
                         [](const GmtColourName& entry, const std::string& key) { return entry.name < key; });
    if (found == kGmtColourNames.end() || found->name != name) {
        return std::nullopt;
    }
    return GmtColourFromRgb(found->red, found->green, found->blue);
}

// The numbers between `separator`s; empty when any part is not a number.
std::vector<double> SplitNumbers(std::string_view text, char separator)
{
    std::vector<double> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        const std::optional<double> number = ParseTableNumber(text.substr(start, end - start));
        if (!number) {
            return {};
        }
        numbers.push_back(*number);
        if (end == text.size()) {
            return numbers;
        }
        start = end + 1;
    }
}

std::optional<GmtColour> ColourFromNumbers(std::string_view text)
{
    if (text.find('/') != std::string_view::npos) {
        const std::vector<double> n = SplitNumbers(text, '/');
        if (n.size() == 3) {
            return GmtColourFromRgb(n[0], n[1], n[2]);
        }
        if (n.size() == 4) {
            return GmtColourFromCmyk(n[0], n[1], n[2], n[3]);
        }
        return std::nullopt;
    }
    if (text.find('-') != std::string_view::npos) {
        const std::vector<double> n = SplitNumbers(text, '-');
        if (n.size() == 3) {
            return GmtColourFromHsv(n[0], n[1], n[2]);
        }
        return std::nullopt;
    }
    const std::optional<double> grey = ParseTableNumber(text);
    if (!grey) {
        return std::nullopt;
    }
    return GmtColourFromRgb(*grey, *grey, *grey);
}

// Drops "@transparency"; nullopt when the transparency is not a number from 0 to 100.
std::optional<std::string_view> WithoutTransparency(std::string_view text)
{
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) {
        return text;
    }
    const std::optional<double> transparency = ParseTableNumber(text.substr(at + 1));
    if (!transparency || !InRange(*transparency, kMaxPercent)) {
        return std::nullopt;
    }
    return text.substr(0, at);
}

bool StartsWithLetter(std::string_view text)
{
    return !text.empty() && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
}

} // namespace

std::optional<GmtColour> GmtColourFromRgb(double red, double green, double blue)
{
    if (!InRange(red, kMaxComponent) || !InRange(green, kMaxComponent) || !InRange(blue, kMaxComponent)) {
        return std::nullopt;
    }
    GmtColour colour;
    colour.rgb = { red / kMaxComponent, green / kMaxComponent, blue / kMaxComponent };
    colour.hsv = RgbToHsv(colour.rgb);
    return colour;
}

std::optional<GmtColour> GmtColourFromHsv(double hue, double saturation, double value)
{
    if (!InRange(hue, kMaxHue) || !InRange(saturation, 1.0) || !InRange(value, 1.0)) {
        return std::nullopt;
    }
    GmtColour colour;
    colour.hsv = { hue, saturation, value };
    colour.rgb = HsvToRgb(colour.hsv);
    return colour;
}

std::optional<GmtColour> GmtColourFromCmyk(double cyan, double magenta, double yellow, double black)
{
    if (!InRange(cyan, kMaxPercent) || !InRange(magenta, kMaxPercent) || !InRange(yellow, kMaxPercent)
        || !InRange(black, kMaxPercent)) {
        return std::nullopt;
    }
    // GMT 6 takes away the black from each ink multiplicatively.
    const double white = 1.0 - black / kMaxPercent;
    GmtColour colour;
    colour.rgb = { (1.0 - cyan / kMaxPercent) * white, (1.0 - magenta / kMaxPercent) * white,
                   (1.0 - yellow / kMaxPercent) * white };
    colour.hsv = RgbToHsv(colour.rgb);
    return colour;
}

std::optional<GmtColour> ParseGmtColour(std::string_view text)
{
    const std::optional<std::string_view> colour = WithoutTransparency(text);
    if (!colour || colour->empty()) {
        return std::nullopt;
    }
    if ((*colour)[0] == '#') {
        // "#rrggbb": exactly six hexadecimal digits, as the program's own colour text has them.
        const std::optional<TColor> rgb = ParseColour(*colour);
        if (!rgb) {
            return std::nullopt;
        }
        return GmtColourFromRgb(RedOf(*rgb), GreenOf(*rgb), BlueOf(*rgb));
    }
    if (StartsWithLetter(*colour)) {
        return ColourFromName(*colour);
    }
    return ColourFromNumbers(*colour);
}

bool IsGmtPattern(std::string_view text)
{
    return text.size() >= 2 && (text[0] == 'p' || text[0] == 'P') && text[1] >= '0' && text[1] <= '9';
}

std::array<double, 3> HsvToRgb(const std::array<double, 3>& hsv)
{
    const auto [hue, saturation, value] = hsv;
    if (saturation == 0.0) {
        return { value, value, value };
    }
    const double sector = std::fmod(hue, kMaxHue) / 60.0; // hue is 0-360, and 360 is red again
    const int index = static_cast<int>(std::floor(sector));
    const double f = sector - index;
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));
    switch (index) {
    case 0: return { value, t, p };
    case 1: return { q, value, p };
    case 2: return { p, value, t };
    case 3: return { p, q, value };
    case 4: return { t, p, value };
    default: return { value, p, q };
    }
}

std::array<double, 3> RgbToHsv(const std::array<double, 3>& rgb)
{
    // The first of equal largest components decides the sector, as in GMT.
    std::size_t largest = 0;
    std::size_t smallest = 0;
    for (std::size_t i = 1; i < rgb.size(); ++i) {
        if (rgb[i] > rgb[largest]) {
            largest = i;
        }
        if (rgb[i] < rgb[smallest]) {
            smallest = i;
        }
    }
    const double value = rgb[largest];
    const double spread = value - rgb[smallest];
    const double saturation = value == 0.0 ? 0.0 : spread / value;
    if (saturation == 0.0) {
        return { 0.0, 0.0, value }; // grey: no hue
    }
    double hue =
        120.0 * static_cast<double>(largest) + 60.0 * (rgb[(largest + 1) % 3] - rgb[(largest + 2) % 3]) / spread;
    if (hue < 0.0) {
        hue += kMaxHue;
    }
    return { hue, saturation, value };
}

} // namespace orvane
