// Where the map's labels go: each place within the rank cut proposes positions for its label
// (label_style.h says how), in priority order (rank, then kind, then the table's order); the
// first position that stays inside the map's frame and clear of every label, symbol and obstacle
// placed before it is taken, and a place with none is left out. Nothing here knows how the text
// is drawn beyond its advances, so the layout is the same for a page, a print map and the zoom
// view, and the same on every run.
#pragma once

#include "grid/projection.h"
#include "labels/label_geometry.h"
#include "labels/label_style.h"
#include "labels/places.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class PrefectureIndex;

// The advances of the label type, told by what draws it.
class LabelTextMeasure {
public:
    virtual ~LabelTextMeasure() = default;
    // The advance of `text` (UTF-8) set `pixels` high, bold or not.
    [[nodiscard]] virtual double Advance(std::string_view text, double pixels, bool bold) const = 0;
};

// The type's ideographic em box about its baseline, in ems: Noto Sans CJK's design box, which its
// kana, ideographs and digits keep within.
inline constexpr double kEmBoxAbove = 0.88;
inline constexpr double kEmBoxBelow = 0.12;

struct LabelRequest {
    LabelRect frame;                                         // where labels may lie: the map inside its frame
    std::vector<LabelRect> obstacles;                        // what they keep clear of within it
    std::function<LabelPoint(projection::LonLat)> project;   // a place's point on the map
    std::function<projection::LonLat(LabelPoint)> unproject; // a point of the map's on the Earth
    double em { 12 };     // the label type's size in pixels (a label's size is a share of it)
    int lowestRank { 2 }; // places of effective rank up to this are named
};

// A stretch of a label's text set in one go: from its baseline's start, turned `angle` degrees
// counter-clockwise about it.
struct LabelRun {
    std::string text;
    LabelPoint origin;
    double angle { 0 };
    double pixels { 0 };
};

struct PlacedLabel {
    std::size_t place { 0 }; // in the table's places
    LabelStyle style;
    LabelPoint anchor;   // where the place is: the symbol's centre, or the point the label is about
    double pixels { 0 }; // the label's type size, after any shrinking
    double halo { 0 };   // the halo's width, 0 for none
    LabelBox box;        // the text with its halo
    LabelSymbol symbol { LabelSymbol::kNone };
    double symbolSize { 0 }; // a dot's radius, a triangle's half width
    std::optional<LabelBox> symbolBox;
    std::vector<LabelRun> runs;
};

struct LabelLayout {
    std::vector<PlacedLabel> labels;  // in the order they were placed
    std::vector<std::size_t> leftOut; // the places within the cut and the frame that found no room
    [[nodiscard]] std::size_t Considered() const { return labels.size() + leftOut.size(); }
};

// The labels of `table`'s places for `request`, keeping prefectures' names within `prefectures`'
// polygons.
[[nodiscard]] LabelLayout LayOutLabels(const PlaceTable& table, const PrefectureIndex& prefectures,
                                       const LabelRequest& request, const LabelTextMeasure& measure);
// The same for the built-in places.
[[nodiscard]] LabelLayout LayOutLabels(const LabelRequest& request, const LabelTextMeasure& measure);

// A peak's label: its name and its height, 富士山 3776.
[[nodiscard]] std::string HeightText(int metres);

} // namespace orvane
