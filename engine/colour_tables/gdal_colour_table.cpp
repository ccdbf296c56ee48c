#include "colour_tables/gdal_colour_table.h"

#include "colour_tables/colour_table_errors.h"
#include "text/ascii.h"
#include "text/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace orvane {
namespace {

constexpr std::string_view kSeparators = " \t,:";
constexpr int kMaxComponent = 255;
constexpr double kMaxPercent = 100.0;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

struct NamedGdalColour {
    std::string_view name;
    int red;
    int green;
    int blue;
};

// The names gdaldem knows. It keeps them as fractions (0.75, 0.5, 0.25) and truncates 255 times
// each, hence 191, 127 and 63.
constexpr std::array<NamedGdalColour, 16> kGdalColourNames { {
    { "white", 255, 255, 255 },
    { "black", 0, 0, 0 },
    { "red", 255, 0, 0 },
    { "green", 0, 255, 0 },
    { "blue", 0, 0, 255 },
    { "yellow", 255, 255, 0 },
    { "magenta", 255, 0, 255 },
    { "cyan", 0, 255, 255 },
    { "aqua", 0, 191, 191 },
    { "grey", 191, 191, 191 },
    { "gray", 191, 191, 191 },
    { "orange", 255, 127, 0 },
    { "brown", 191, 127, 63 },
    { "purple", 127, 0, 255 },
    { "violet", 127, 0, 255 },
    { "indigo", 0, 127, 255 },
} };

// A colour component or alpha: whole digits with an optional fraction, which gdaldem drops.
std::optional<int> ParseComponent(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    const std::size_t point = std::min(digits.find('.'), digits.size());
    const std::string_view whole = digits.substr(0, point);
    const std::string_view fraction = point < digits.size() ? digits.substr(point + 1) : std::string_view {};
    if (whole.empty() || !std::all_of(whole.begin(), whole.end(), IsDigit)
        || !std::all_of(fraction.begin(), fraction.end(), IsDigit)) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : whole) {
        value = value * 10 + (c - '0');
        if (value > kMaxComponent) {
            return std::nullopt;
        }
    }
    return value;
}

int ReadComponent(const TableLine& line, std::string_view field)
{
    const std::optional<int> value = ParseComponent(field);
    if (!value) {
        throw ColourTableLineError(line.number, ComponentReason(field));
    }
    return *value;
}

// A height, or a percentage ("50%") of the way from `low` to `high`.
double ReadHeight(const TableLine& line, std::string_view field, double low, double high)
{
    if (field.size() > 1 && field.back() == '%') {
        const double percent = ReadTableNumber(line, field.substr(0, field.size() - 1), field);
        if (percent < 0.0 || percent > kMaxPercent) {
            throw ColourTableLineError(line.number, PercentReason(field));
        }
        const double fraction = percent / kMaxPercent;
        return low + fraction * (high - low);
    }
    return ReadTableNumber(line, field, field);
}

const NamedGdalColour* FindNamedColour(std::string_view field)
{
    const auto named = std::find_if(kGdalColourNames.begin(), kGdalColourNames.end(),
                                    [field](const NamedGdalColour& c) { return EqualsIgnoringCase(c.name, field); });
    return named == kGdalColourNames.end() ? nullptr : &*named;
}

GdalEntry ReadNamedColour(const TableLine& line, std::string_view field)
{
    const NamedGdalColour* named = FindNamedColour(field);
    if (named == nullptr) {
        throw ColourTableLineError(line.number, BadColourReason(field));
    }
    return { 0.0, named->red, named->green, named->blue };
}

// "z r g b [a]" or "z name [a]". gdaldem reads the alpha and ignores whatever follows it, which
// is how a comment at the end of a line ("0 0 0 255 # deep") gets past it; here the alpha is
// checked, unless such a comment starts there, and dropped.
GdalEntry ReadEntry(const TableLine& line, std::span<const std::string_view> fields, double low, double high)
{
    if (fields.size() == 1) {
        throw ColourTableLineError(line.number, MissingColourReason());
    }
    const double z = ReadHeight(line, fields[0], low, high);
    const bool named = fields.size() <= 3;
    // gdaldem reads any line of four fields or more as r g b, so "0 red # sea" gives it black.
    if (!named && FindNamedColour(fields[1]) != nullptr) {
        throw ColourTableLineError(line.number, NamedColourFieldsReason(fields[1]));
    }
    const std::size_t alpha = named ? 2 : 4;
    GdalEntry entry = named ? ReadNamedColour(line, fields[1])
                            : GdalEntry { 0.0, ReadComponent(line, fields[1]), ReadComponent(line, fields[2]),
                                          ReadComponent(line, fields[3]) };
    if (fields.size() > alpha && !fields[alpha].starts_with('#')) {
        static_cast<void>(ReadComponent(line, fields[alpha]));
    }
    entry.z = z;
    return entry;
}

bool IsSkipped(std::span<const std::string_view> fields)
{
    // Comments start with "#" or "/"; "nv" gives the colour of cells without data, which our grid has none of.
    return fields.empty() || fields[0][0] == '#' || fields[0][0] == '/' || EqualsIgnoringCase(fields[0], "nv");
}

// gdaldem (3.6) moves entries of equal height apart by a few units in the last place, balanced
// around the height, so that a colour step there falls between two heights. A run at the very end
// of the table is left as it is.
void SeparateRepeatedHeights(std::vector<GdalEntry>& entries)
{
    std::size_t runSecond = 0; // index of the second entry of the current run, 0 when there is none
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const double previous = entries[i - 1].z;
        const double current = entries[i].z;
        if (runSecond == 0) {
            if (current == previous) {
                runSecond = i;
            }
            continue;
        }
        if (current == previous) {
            continue;
        }
        const double below = runSecond >= 2 ? entries[runSecond - 2].z : previous;
        const double total = current - below;
        const double left = previous - below;
        const std::size_t count = i - runSecond + 1;
        if (total > std::abs(previous) * static_cast<double>(count) * kEpsilon) {
            double multiplier = 0.5 - static_cast<double>(count) * left / total;
            for (std::size_t j = runSecond - 1; j < i; ++j) {
                entries[j].z += (std::abs(previous) * multiplier) * kEpsilon;
                multiplier += 1.0;
            }
        }
        runSecond = 0;
    }
}

// gdaldem's rounding of an interpolated component: add 0.45 and truncate.
int Interpolated(int before, int after, double ratio)
{
    const double value = 0.45 + before + ratio * (after - before);
    return std::clamp(static_cast<int>(std::clamp(value, 0.0, 256.0)), 0, kMaxComponent);
}

std::uint32_t Packed(int red, int green, int blue)
{
    return static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8
        | static_cast<std::uint32_t>(blue);
}

std::uint32_t Packed(const GdalEntry& entry) { return Packed(entry.red, entry.green, entry.blue); }

} // namespace

std::vector<GdalEntry> ReadGdalTable(std::span<const TableLine> lines, double low, double high)
{
    std::vector<GdalEntry> entries;
    for (const TableLine& line : lines) {
        const std::vector<std::string_view> fields = SplitFields(line.text, kSeparators);
        if (!IsSkipped(fields)) {
            entries.push_back(ReadEntry(line, fields, low, high));
        }
    }
    if (entries.empty()) {
        throw ColourTableEmptyError();
    }
    std::stable_sort(entries.begin(), entries.end(), [](const GdalEntry& a, const GdalEntry& b) { return a.z < b.z; });
    SeparateRepeatedHeights(entries);
    return entries;
}

std::uint32_t GdalColourAt(std::span<const GdalEntry> entries, double z)
{
    const auto above = std::lower_bound(entries.begin(), entries.end(), z,
                                        [](const GdalEntry& e, double value) { return e.z < value; });
    if (above == entries.begin()) {
        return Packed(entries.front());
    }
    if (above == entries.end()) {
        return Packed(entries.back());
    }
    if (above->z == z) {
        return Packed(*above);
    }
    const GdalEntry& below = *(above - 1);
    const double ratio = (z - below.z) / (above->z - below.z);
    return Packed(Interpolated(below.red, above->red, ratio), Interpolated(below.green, above->green, ratio),
                  Interpolated(below.blue, above->blue, ratio));
}

} // namespace orvane
