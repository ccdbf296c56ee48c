// The positions a place's label may take, in the order they are tried: its text set out once for
// each size it may have, and that block put beside the place's symbol in the cartographic order
// (right above, left above, right below, left below, right, left, above, below), centred on an
// area, or centred on a linear feature along its angle and then moved along it.
#pragma once

#include "labels/label_geometry.h"
#include "labels/label_layout.h"

#include <vector>

namespace orvane {

struct LabelCandidate {
    LabelBox box;  // the text with its halo
    LabelBox text; // the letters' em boxes alone
    std::vector<LabelRun> runs;
    double pixels { 0 };
};

// Sizes beside the em, in ems.
inline constexpr double kLabelGapEms = 0.15;    // between a label and its symbol, and between any two
inline constexpr double kFrameMarginEms = 0.25; // between a label and the map's frame
inline constexpr double kHaloShare = 0.14;      // a halo's width, of its label's type size

// The symbol's size for `em`: a dot's radius, a triangle's half width; 0 for none.
[[nodiscard]] double SymbolSize(LabelSymbol symbol, double em);
// The box a symbol of that size covers about `centre`.
[[nodiscard]] LabelBox SymbolBox(LabelSymbol symbol, LabelPoint centre, double size);

// Every position `place`'s label may take about `anchor`, in the order they are tried, the label's
// type `em` pixels before any shrinking.
[[nodiscard]] std::vector<LabelCandidate> CandidatesOf(const Place& place, const LabelStyle& style, LabelPoint anchor,
                                                       double em, const LabelTextMeasure& measure);

// Type is set in whole pixels, as fonts are sized: the size of type meant to be `pixels` high.
[[nodiscard]] double TypeSize(double pixels);

// The code points of UTF-8 text, each as its own UTF-8 string.
[[nodiscard]] std::vector<std::string> LettersOf(std::string_view text);

} // namespace orvane
