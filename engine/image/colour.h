// Colours as the map engine and its callers name them: the colour value `TColor`, its pixel word,
// the twenty standard colours the pickers list, and the one reader of colour text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// A colour value: red in bits 0-7, green in 8-15, blue in 16-23; negative values name system colours.
using TColor = std::int32_t;

[[nodiscard]] constexpr TColor ColourFromRgb(int red, int green, int blue)
{
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}
[[nodiscard]] constexpr int RedOf(TColor colour) { return colour & 0xFF; }
[[nodiscard]] constexpr int GreenOf(TColor colour) { return colour >> 8 & 0xFF; }
[[nodiscard]] constexpr int BlueOf(TColor colour) { return colour >> 16 & 0xFF; }

// The pixel word for an RGB value (red in the low byte) with the given fourth byte.
[[nodiscard]] constexpr std::uint32_t PixelFromRgb(std::uint32_t rgb, std::uint8_t fourth = 0)
{
    return static_cast<std::uint32_t>(fourth) << 24 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// A colour value as plain RGB. Every colour this program holds is one already (the pickers, the
// named colours and the colour dialog give nothing else), so only the fourth byte goes.
[[nodiscard]] std::uint32_t ColorToRGB(TColor colour);

struct NamedColour {
    const char* japanese;
    const char* english;
    TColor value;
};

// The standard colours in the order the colour pickers list them, with their Japanese names as
// shown and the English names the command line also accepts.
inline constexpr std::array<NamedColour, 20> kNamedColours = { {
    { "黒色", "black", 0x000000 },
    { "栗色", "maroon", 0x000080 },
    { "緑色", "green", 0x008000 },
    { "オリーブ", "olive", 0x008080 },
    { "ネイビー", "navy", 0x800000 },
    { "紫色", "purple", 0x800080 },
    { "ティール", "teal", 0x808000 },
    { "灰色", "gray", 0x808080 },
    { "銀色", "silver", 0xC0C0C0 },
    { "赤色", "red", 0x0000FF },
    { "ライム", "lime", 0x00FF00 },
    { "黄色", "yellow", 0x00FFFF },
    { "青色", "blue", 0xFF0000 },
    { "赤紫色", "fuchsia", 0xFF00FF },
    { "アクア", "aqua", 0xFFFF00 },
    { "白色", "white", 0xFFFFFF },
    { "マネー グリーン", "moneygreen", 0xC0DCC0 },
    { "スカイ ブルー", "skyblue", 0xF0CAA6 },
    { "クリーム", "cream", 0xF0FBFF },
    { "ミディアム グレー", "mediumgray", 0xA4A0A0 },
} };

inline constexpr TColor clSilver = 0xC0C0C0;

// "#RRGGBB", or a standard colour by its Japanese or English name (case, blanks, dashes and
// underscores ignored; "grey" reads as "gray").
[[nodiscard]] std::optional<TColor> ParseColour(std::string_view text);

} // namespace orvane
