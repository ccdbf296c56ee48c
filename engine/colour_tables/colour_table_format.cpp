#include "colour_tables/colour_table_format.h"
#include "text/ascii.h"
#include "text/number_text.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane {
namespace {

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool IsComment(std::string_view text) { return !text.empty() && (text[0] == '#' || text[0] == '/'); }

bool IsGmtKeywordComment(std::string_view text)
{
    return text[0] == '#'
        && (Contains(text, "COLOR_MODEL") || Contains(text, "RANGE =") || Contains(text, "HINGE")
            || Contains(text, "CYCLIC"));
}

bool IsGmtKeyLine(std::string_view text)
{
    const std::vector<std::string_view> fields = SplitFields(text, kBlanks);
    return fields[0] == "B" || fields[0] == "F" || fields[0] == "N";
}

// A slice's second colour, fourth in its line, may be GMT's #rrggbb (with @transparency).
bool MayBeGmtColour(std::string_view field, std::size_t place)
{
    const std::string_view digits = field.substr(1, field.find('@') - 1);
    return place == 3 && !digits.empty()
        && std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

// gdaldem reads the third field of "z name alpha" and the fifth of "z r g b alpha" and ignores
// any after, so a comment may end its lines there; GMT refuses such a comment.
bool HasEndComment(std::span<const std::string_view> fields)
{
    for (std::size_t place = 2; place < fields.size(); ++place) {
        if (fields[place].starts_with('#') && !MayBeGmtColour(fields[place], place)) {
            return true;
        }
    }
    return false;
}

bool IsGdalSyntax(std::string_view text)
{
    const std::vector<std::string_view> fields = SplitFields(text, " \t,:");
    const std::string_view data = text.substr(0, text.find(';'));
    return EqualsIgnoringCase(fields[0], "nv") || (fields[0].size() > 1 && fields[0].back() == '%')
        || Contains(data, ",") || Contains(data, ":") || HasEndComment(SplitFields(data, kBlanks));
}

bool IsGmtSyntax(std::string_view text)
{
    if (Contains(text, ";")) {
        return true;
    }
    const std::vector<std::string_view> fields = SplitFields(text, kBlanks);
    const std::string_view last = fields.back();
    const bool flag = last == "L" || last == "U" || last == "B";
    const bool skip = std::find(fields.begin(), fields.end(), "-") != fields.end();
    const bool colourField =
        (fields.size() >= 4 && !ParseTableNumber(fields[1])) || (fields.size() == 4 && !ParseTableNumber(fields[3]));
    return flag || skip || fields.size() == 8 || fields.size() == 10 || colourField;
}

// "key colour" or "key colour label": a categorical GMT table, or gdaldem's "z name [alpha]".
bool IsKeyAndColour(std::string_view text)
{
    const std::size_t count = SplitFields(text, kBlanks).size();
    return count == 2 || count == 3;
}

// Lines of 8 and 10 fields are GMT's by then.
bool IsGdalFieldCount(std::string_view text)
{
    const std::size_t count = SplitFields(text, kBlanks).size();
    return count == 2 || count == 3 || count > 4;
}

// Lines of four numbers that run upward and join end to start, as GMT slices do.
bool AreChainedSlices(std::span<const std::string_view> lines)
{
    std::optional<double> previousEnd;
    for (const std::string_view line : lines) {
        const std::vector<std::string_view> fields = SplitFields(line, kBlanks);
        const std::optional<double> start = ParseTableNumber(fields[0]);
        const std::optional<double> end = fields.size() == 4 ? ParseTableNumber(fields[2]) : std::nullopt;
        if (!start || !end || !(*start < *end) || (previousEnd && *previousEnd != *start)) {
            return false;
        }
        previousEnd = end;
    }
    return true;
}

template <class Rule>
bool AnyLine(std::span<const std::string_view> lines, Rule rule)
{
    return std::any_of(lines.begin(), lines.end(), rule);
}

} // namespace

ColourTableFormat DetectColourTableFormat(std::span<const TableLine> lines, std::string_view name)
{
    std::vector<std::string_view> comments;
    std::vector<std::string_view> data;
    for (const TableLine& line : lines) {
        const std::string_view text = TrimBlanks(line.text);
        if (IsComment(text)) {
            comments.push_back(text);
        } else if (!SplitFields(text, " \t,:").empty()) {
            data.push_back(text);
        }
    }
    if (AnyLine(comments, IsGmtKeywordComment) || AnyLine(data, IsGmtKeyLine)) {
        return ColourTableFormat::Gmt;
    }
    if (AnyLine(data, IsGdalSyntax)) {
        return ColourTableFormat::Gdal;
    }
    if (AnyLine(data, IsGmtSyntax)) {
        return ColourTableFormat::Gmt;
    }
    const bool cptName = HasExtension(name, ".cpt");
    if (cptName && AnyLine(data, IsKeyAndColour)) {
        return ColourTableFormat::Gmt;
    }
    if (data.empty() || AnyLine(data, IsGdalFieldCount)) {
        return ColourTableFormat::Gdal;
    }
    if (!name.empty())
        return cptName ? ColourTableFormat::Gmt : ColourTableFormat::Gdal;
    return AreChainedSlices(data) ? ColourTableFormat::Gmt : ColourTableFormat::Gdal;
}

} // namespace orvane
