#include "image/colour.h"

#include "text/number_text.h"
#include "text/ascii.h"

#include <string>

namespace orvane {
namespace {

// The usual colours of the classic system colour indices (COLOR_SCROLLBAR = 0 ... 30), red low.
constexpr std::array<std::uint32_t, 31> kSystemColours = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0xE1FFFF, 0x000000, 0xE1FFFF, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
};

// A colour name as compared: lower case, without blanks, dashes or underscores, "grey" as "gray".
std::string Normalised(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (c == ' ' || c == '-' || c == '_')
            continue;
        out += LowerAscii(c);
    }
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
    return ColourFromRgb(rgb >> 16, rgb >> 8, rgb);
}

} // namespace

std::uint32_t ColorToRGB(TColor colour)
{
    if (colour >= 0)
        return static_cast<std::uint32_t>(colour);
    const std::size_t index = static_cast<std::uint32_t>(colour) & 0xFF;
    return index < kSystemColours.size() ? kSystemColours[index] : 0;
}

std::optional<TColor> ParseColour(std::string_view text)
{
    if (text.starts_with('#'))
        return ParseHexColour(text);
    const std::string wanted = Normalised(text);
    for (const NamedColour& colour : kNamedColours) {
        if (Normalised(colour.japanese) == wanted || colour.english == wanted)
            return colour.value;
    }
    return std::nullopt;
}

} // namespace orvane
