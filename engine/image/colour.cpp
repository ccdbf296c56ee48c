/*
 * Reads colour text into a colour value: text starting with '#' must be six hex digits, and
 * anything else is looked up among the standard names. Text that fits neither gives an empty
 * result, not an error.
 */
#include "image/colour.h"

#include "text/ascii.h"
#include "text/number_text.h"

#include <string>

namespace orvane {
namespace {

// A colour name as compared: lower case, without blanks, dashes or underscores, "grey" as "gray".
std::string Normalised(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (c == ' ' || c == '-' || c == '_')
            continue;
        out += LowerAscii(c);
    }
    // "Medium-Grey" ends up as "mediumgray", the table's spelling.
    if (const std::size_t grey = out.find("grey"); grey != std::string::npos)
        out.replace(grey, 4, "gray");
    return out;
}

std::optional<TColor> ParseHexColour(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    int rgb = 0;
    for (const char c : text.substr(1)) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        rgb = rgb << 4 | digit;
    }
    // ColourFromRgb keeps the low byte of each argument, so the shifts need no masks: "#1A2B3C"
    // becomes 0x3C2B1A, red lowest.
    return ColourFromRgb(rgb >> 16, rgb >> 8, rgb);
}

} // namespace

std::uint32_t ColorToRGB(TColor colour) { return static_cast<std::uint32_t>(colour) & 0xFFFFFF; }

std::optional<TColor> ParseColour(std::string_view text)
{
    if (text.starts_with('#'))
        return ParseHexColour(text);
    const std::string wanted = Normalised(text);
    for (const NamedColour& colour : kNamedColours) {
        // The English names are stored already normalised; the Japanese ones can hold blanks, so
        // they are normalised here.
        if (Normalised(colour.japanese) == wanted || colour.english == wanted)
            return colour.value;
    }
    return std::nullopt;
}

} // namespace orvane
