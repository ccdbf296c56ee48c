#include "labels/label_candidates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orvane {
namespace {

constexpr double kHeightShare = 0.8;     // a peak's height, of its name's size
constexpr double kHeightGap = 0.3;       // before the height, in ems of the name
constexpr double kShrinkStep = 0.1;      // an area label's sizes: 1, 0.9, 0.8... down to its smallest
constexpr double kUnmarkedRadius = 0.25; // the room left about a place without a symbol, in ems
constexpr std::array<double, 5> kShifts { 0, 0.25, -0.25, 0.5, -0.5 }; // along a centred label, of its length

// A label's text in its own frame: x along the writing, y down across it, the origin at the start
// of the first letter's baseline (horizontal) or at the top of the column's middle (vertical).
struct TextBlock {
    std::vector<LabelRun> runs;
    LabelRect extent;   // the letters' em boxes
    double angle { 0 }; // the frame's turn on the map
};

LabelPoint Turned(LabelPoint p, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    return { p.x * c + p.y * s, -p.x * s + p.y * c };
}

bool IsVertical(const Place& place) { return place.angle && std::abs(*place.angle) > kVerticalWritingDegrees; }

// Letters in a row, `gap` apart: a run of their own each when spaced, else one run.
double SetRow(TextBlock& block, const std::vector<std::string>& letters, std::string_view whole, double x,
              double pixels, double gap, bool bold, const LabelTextMeasure& measure)
{
    if (gap <= 0) {
        block.runs.push_back({ std::string(whole), { x, 0 }, 0, pixels });
        return x + measure.Advance(whole, pixels, bold);
    }
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (i > 0)
            x += gap;
        block.runs.push_back({ letters[i], { x, 0 }, 0, pixels });
        x += measure.Advance(letters[i], pixels, bold);
    }
    return x;
}

TextBlock SetHorizontal(const Place& place, const LabelStyle& style, double pixels, const LabelTextMeasure& measure)
{
    TextBlock block;
    double right =
        SetRow(block, LettersOf(place.name), place.name, 0, pixels, style.spacing * pixels, style.bold, measure);
    double below = kEmBoxBelow * pixels;
    if (place.height) {
        const double heightPixels = TypeSize(kHeightShare * pixels);
        right = SetRow(block, {}, HeightText(*place.height), right + kHeightGap * pixels, heightPixels, 0, style.bold,
                       measure);
    }
    block.extent = { 0, -kEmBoxAbove * pixels, right, kEmBoxAbove * pixels + below };
    block.angle = place.angle.value_or(0);
    return block;
}

// Top to bottom, each letter upright in the column and centred across it, the column tilted to
// lie along the feature.
TextBlock SetVertical(const Place& place, const LabelStyle& style, double pixels, const LabelTextMeasure& measure)
{
    TextBlock block;
    const double step = pixels * (1 + style.spacing);
    double widest = pixels;
    double y = 0;
    for (const std::string& letter : LettersOf(place.name)) {
        const double advance = measure.Advance(letter, pixels, style.bold);
        widest = std::max(widest, advance);
        block.runs.push_back({ letter, { -advance / 2, y + kEmBoxAbove * pixels }, 0, pixels });
        y += step;
    }
    const double length = y - (step - pixels);
    block.extent = { -widest / 2, 0, widest, length };
    const double angle = *place.angle;
    block.angle = angle > 0 ? angle - 90 : angle + 90;
    return block;
}

TextBlock SetText(const Place& place, const LabelStyle& style, double pixels, const LabelTextMeasure& measure)
{
    return IsVertical(place) ? SetVertical(place, style, pixels, measure)
                             : SetHorizontal(place, style, pixels, measure);
}

// The block with its extent's centre at `centre` on the map.
LabelCandidate PlaceBlock(const TextBlock& block, LabelPoint centre, double pixels, double halo)
{
    const LabelPoint middle { block.extent.x + block.extent.width / 2, block.extent.y + block.extent.height / 2 };
    LabelCandidate candidate;
    candidate.pixels = pixels;
    candidate.text = { centre, block.extent.width / 2, block.extent.height / 2, block.angle };
    candidate.box = candidate.text.Grown(halo);
    for (const LabelRun& run : block.runs) {
        const LabelPoint offset = Turned({ run.origin.x - middle.x, run.origin.y - middle.y }, block.angle);
        candidate.runs.push_back({ run.text, { centre.x + offset.x, centre.y + offset.y }, block.angle, run.pixels });
    }
    return candidate;
}

// The eight positions about a point `reach` from it, for a box of half sizes `halfWidth` and
// `halfHeight`: the centres, in the cartographic order.
std::array<LabelPoint, 8> PointPositions(LabelPoint at, double reach, double halfWidth, double halfHeight)
{
    const double diagonal = reach * std::numbers::sqrt2 / 2;
    const double right = at.x + diagonal + halfWidth, left = at.x - diagonal - halfWidth;
    const double above = at.y - diagonal - halfHeight, below = at.y + diagonal + halfHeight;
    return { { { right, above },
               { left, above },
               { right, below },
               { left, below },
               { at.x + reach + halfWidth, at.y },
               { at.x - reach - halfWidth, at.y },
               { at.x, at.y - reach - halfHeight },
               { at.x, at.y + reach + halfHeight } } };
}

} // namespace

std::vector<std::string> LettersOf(std::string_view text)
{
    std::vector<std::string> letters;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        letters.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return letters;
}

double SymbolSize(LabelSymbol symbol, double em)
{
    switch (symbol) {
    case LabelSymbol::kNone: return 0;
    case LabelSymbol::kDot: return 0.2 * em;
    case LabelSymbol::kRingDot: return 0.28 * em;
    case LabelSymbol::kTriangle: return 0.32 * em;
    }
    return 0;
}

LabelBox SymbolBox(LabelSymbol symbol, LabelPoint centre, double size)
{
    if (symbol == LabelSymbol::kNone)
        return { centre, 0, 0, 0 };
    return { centre, size, size, 0 };
}

double TypeSize(double pixels) { return std::max(1.0, std::round(pixels)); }

std::vector<LabelCandidate> CandidatesOf(const Place& place, const LabelStyle& style, LabelPoint anchor, double em,
                                         const LabelTextMeasure& measure)
{
    std::vector<LabelCandidate> candidates;
    const double pixels = TypeSize(style.size * em);
    const double halo = style.halo ? kHaloShare * pixels : 0;
    switch (style.placement) {
    case LabelPlacement::kPoint: {
        const TextBlock block = SetText(place, style, pixels, measure);
        const double symbol = style.symbol == LabelSymbol::kNone ? kUnmarkedRadius * em : SymbolSize(style.symbol, em);
        const double reach = symbol + kLabelGapEms * em;
        for (const LabelPoint centre :
             PointPositions(anchor, reach, block.extent.width / 2 + halo, block.extent.height / 2 + halo))
            candidates.push_back(PlaceBlock(block, centre, pixels, halo));
        break;
    }
    case LabelPlacement::kArea:
        for (double share = 1, last = 0; share >= style.smallest - 1e-9; share -= kShrinkStep) {
            const double shrunk = TypeSize(pixels * share);
            if (shrunk == last || shrunk < style.smallest * pixels - 1e-9)
                continue;
            last = shrunk;
            candidates.push_back(PlaceBlock(SetText(place, style, shrunk, measure), anchor, shrunk,
                                            style.halo ? kHaloShare * shrunk : 0));
        }
        break;
    case LabelPlacement::kCentred: {
        const TextBlock block = SetText(place, style, pixels, measure);
        const double length = IsVertical(place) ? block.extent.height : block.extent.width;
        const LabelPoint along = Turned({ IsVertical(place) ? 0.0 : 1.0, IsVertical(place) ? 1.0 : 0.0 }, block.angle);
        for (const double shift : kShifts)
            candidates.push_back(PlaceBlock(
                block, { anchor.x + shift * length * along.x, anchor.y + shift * length * along.y }, pixels, halo));
        break;
    }
    }
    return candidates;
}

} // namespace orvane
