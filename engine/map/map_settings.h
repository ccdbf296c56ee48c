// What the window's controls hold when a map is created: the whole request, in one value.
#pragma once

#include "image/colour.h"
#include "map/passes/relief_shading.h"

namespace orvane {

// The Japan colour the window starts with: a custom mid-grey.
constexpr TColor kDefaultJapanColour = 0x606060;

struct MapSettings {
    bool landSingleColour { true };
    TColor japanColour { kDefaultJapanColour };
    TColor foreignColour { clSilver };
    bool seaSingleColour { false };
    TColor seaColour { clSilver };
    bool borders { false };
    TColor borderColour { clSilver };
    // Indices into the land and sea palette lists; -1 where a list has no item.
    int landPalette { 0 };
    int seaPalette { 0 };
    // Beyond the design, off unless asked for.
    ReliefShading shading {};
};

} // namespace orvane
