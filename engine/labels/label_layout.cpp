#include "labels/label_layout.h"

#include "labels/label_candidates.h"
#include "labels/prefecture_lookup.h"

#include <algorithm>
#include <tuple>

namespace orvane {
namespace {

constexpr double kCellEms = 4; // the collision grid's cells

struct Named {
    std::size_t place;
    LabelPoint anchor;
};

// The places within the cut whose point lies in the frame, in the order they are placed.
std::vector<Named> PlacesToName(const PlaceTable& table, const LabelRequest& request)
{
    std::vector<Named> named;
    for (std::size_t i = 0; i < table.places.size(); ++i) {
        const Place& place = table.places[i];
        if (EffectiveRank(place) > request.lowestRank)
            continue;
        const LabelPoint anchor = request.project(place.point);
        if (request.frame.Contains(anchor))
            named.push_back({ i, anchor });
    }
    std::ranges::stable_sort(named, [&table](const Named& a, const Named& b) {
        const Place& p = table.places[a.place];
        const Place& q = table.places[b.place];
        return std::tuple(EffectiveRank(p), KindPriority(p.kind)) < std::tuple(EffectiveRank(q), KindPriority(q.kind));
    });
    return named;
}

bool WithinFrame(const LabelBox& box, const LabelRect& inner)
{
    const LabelRect bounds = box.Bounds();
    return bounds.x >= inner.x && bounds.y >= inner.y && bounds.Right() <= inner.Right()
        && bounds.Bottom() <= inner.Bottom();
}

// The letters' box lies in the prefecture: its corners, the middles of its sides and its centre.
bool WithinPrefecture(const LabelBox& text, int code, const PrefectureIndex& prefectures, const LabelRequest& request)
{
    const LabelBox inner = text.Grown(-0.001);
    const auto corners = inner.Corners();
    std::vector<LabelPoint> points(corners.begin(), corners.end());
    for (std::size_t i = 0; i < 4; ++i)
        points.push_back({ (corners[i].x + corners[(i + 1) % 4].x) / 2, (corners[i].y + corners[(i + 1) % 4].y) / 2 });
    points.push_back(text.centre);
    return std::ranges::all_of(points, [&](LabelPoint p) {
        const PrefectureShape* found = prefectures.At(request.unproject(p));
        return found && found->code == code;
    });
}

} // namespace

std::string HeightText(int metres) { return std::to_string(metres); }

LabelLayout LayOutLabels(const PlaceTable& table, const PrefectureIndex& prefectures, const LabelRequest& request,
                         const LabelTextMeasure& measure)
{
    const double em = request.em;
    const double margin = kFrameMarginEms * em;
    const LabelRect inner { request.frame.x + margin, request.frame.y + margin, request.frame.width - 2 * margin,
                            request.frame.height - 2 * margin };
    const double gap = kLabelGapEms * em;
    CollisionIndex placed(request.frame, kCellEms * em);
    for (const LabelRect& obstacle : request.obstacles)
        placed.Add(LabelBox::Around(obstacle));

    LabelLayout layout;
    for (const Named& named : PlacesToName(table, request)) {
        const Place& place = table.places[named.place];
        const LabelStyle style = StyleOf(place);
        const double symbolSize = SymbolSize(style.symbol, em);
        std::optional<LabelBox> symbol;
        if (style.symbol != LabelSymbol::kNone) {
            symbol = SymbolBox(style.symbol, named.anchor, symbolSize);
            if (!WithinFrame(*symbol, inner) || placed.Collides(symbol->Grown(gap))) {
                layout.leftOut.push_back(named.place);
                continue;
            }
        }
        bool done = false;
        for (LabelCandidate& candidate : CandidatesOf(place, style, named.anchor, em, measure)) {
            if (!WithinFrame(candidate.box, inner) || placed.Collides(candidate.box.Grown(gap)))
                continue;
            if (style.withinPrefecture && !WithinPrefecture(candidate.text, place.prefecture, prefectures, request))
                continue;
            placed.Add(candidate.box);
            if (symbol)
                placed.Add(*symbol);
            layout.labels.push_back({ .place = named.place,
                                      .style = style,
                                      .anchor = named.anchor,
                                      .pixels = candidate.pixels,
                                      .halo = style.halo ? kHaloShare * candidate.pixels : 0,
                                      .box = candidate.box,
                                      .symbol = style.symbol,
                                      .symbolSize = symbolSize,
                                      .symbolBox = symbol,
                                      .runs = std::move(candidate.runs) });
            done = true;
            break;
        }
        if (!done)
            layout.leftOut.push_back(named.place);
    }
    return layout;
}

LabelLayout LayOutLabels(const LabelRequest& request, const LabelTextMeasure& measure)
{
    return LayOutLabels(BuiltInPlaces(), BuiltInPrefectureIndex(), request, measure);
}

} // namespace orvane
