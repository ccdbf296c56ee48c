// The twenty standard colours the colour pickers list, with their Japanese names as shown and
// the English names the renderer also accepts.
#pragma once

#include "bitmap.h"

#include <array>

namespace orvane {

struct NamedColour {
    const char* japanese;
    const char* english;
    TColor value; // red in the low byte
};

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

} // namespace orvane
