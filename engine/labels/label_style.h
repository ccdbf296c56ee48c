// How each kind of place is named on the map, after Japanese atlases: the size and spacing of its
// letters, their ink, the symbol beside a point, and how the label is placed. The drawing turns
// the inks into colours; the layout only needs the sizes.
#pragma once

#include "labels/places.h"

#include <cstdint>

namespace orvane {

enum class LabelPlacement : std::uint8_t {
    kPoint,   // beside the place's symbol (or the place itself), in the cartographic order of positions
    kArea,    // centred on the place, shrinking within limits when there is no room
    kCentred, // centred on the place, along its angle, or moved along its length when there is no room
};

enum class LabelSymbol : std::uint8_t { kNone, kDot, kRingDot, kTriangle };

enum class LabelInk : std::uint8_t {
    kWater,      // seas, straits, bays, trenches, lakes: blue
    kLand,       // islands, peninsulas, cities, peaks: black
    kPrefecture, // grey
    kPlain,      // dark green
    kRange,      // brown
    kCountry,    // dark grey
};

struct LabelStyle {
    LabelPlacement placement { LabelPlacement::kPoint };
    LabelSymbol symbol { LabelSymbol::kNone };
    LabelInk ink { LabelInk::kLand };
    double size { 1.0 }; // the type's height in ems of the map's label type
    // Between letters, in ems of the label's own type: 0, or within kSpacingRange, where a PDF's
    // readers still take evenly spaced letters of a row for one word.
    double spacing { 0.0 };
    bool bold { false };
    bool halo { true };              // a light halo, for labels over land
    bool withinPrefecture { false }; // the label stays inside its prefecture
    double smallest { 1.0 };         // the least share of its size an area label may shrink to
};

// Letter spacing that readers of a PDF (poppler's, at least) still read as one word: wider than
// the tenth of an em at which it starts a new word, narrower than the 0.4 em that it reads as
// spaces between words.
inline constexpr double kSpacingRange[2] = { 0.15, 0.35 };

[[nodiscard]] LabelStyle StyleOf(const Place& place);

// The rank a place is cut by and placed in: its own, but a prefectural office counts as rank 2 at
// most, so that a page of all Japan names every prefecture's.
[[nodiscard]] int EffectiveRank(const Place& place);

// Within a rank, which kinds are placed first: the seas, then the prefectural offices, the islands,
// peaks, countries and the linear features; the prefectures' names fill the room left.
[[nodiscard]] int KindPriority(PlaceKind kind);

// The lowest rank (1 to 5) shown on a map `mapWidthEms` ems of its label type wide: more places on
// a larger map, as a reader there has room for more.
[[nodiscard]] int DefaultLabelRank(double mapWidthEms);

// Labels whose angle is steeper than this are written top to bottom (縦書き), tilted to the feature.
inline constexpr double kVerticalWritingDegrees = 60.0;

} // namespace orvane
