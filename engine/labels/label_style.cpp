#include "labels/label_style.h"

#include <algorithm>
#include <array>

namespace orvane {
namespace {

// Rank 1's names stand out: the oceans and the main islands.
bool IsMainIsland(const Place& place)
{
    return place.rank == kTopPlaceRank && (place.kind == PlaceKind::kIsland || place.kind == PlaceKind::kPrefecture);
}

} // namespace

LabelStyle StyleOf(const Place& place)
{
    using enum PlaceKind;
    if (IsMainIsland(place))
        return { .placement = LabelPlacement::kArea,
                 .size = 1.2,
                 .spacing = 0.25,
                 .bold = true,
                 .withinPrefecture = place.kind == kPrefecture,
                 .smallest = 0.8 };
    switch (place.kind) {
    case kSea:
        if (place.rank == kTopPlaceRank)
            return { .placement = LabelPlacement::kArea,
                     .ink = LabelInk::kWater,
                     .size = 1.5,
                     .spacing = 0.35,
                     .halo = false,
                     .smallest = 0.7 };
        return { .placement = LabelPlacement::kArea,
                 .ink = LabelInk::kWater,
                 .size = 0.95,
                 .spacing = 0.2,
                 .halo = false,
                 .smallest = 0.75 };
    case kStrait:
        return {
            .placement = LabelPlacement::kCentred, .ink = LabelInk::kWater, .size = 0.85, .spacing = 0.15, .halo = false
        };
    case kBay:
        return {
            .placement = LabelPlacement::kCentred, .ink = LabelInk::kWater, .size = 0.8, .spacing = 0.15, .halo = false
        };
    case kTrench:
        return {
            .placement = LabelPlacement::kCentred, .ink = LabelInk::kWater, .size = 0.8, .spacing = 0.25, .halo = false
        };
    case kLake: return { .placement = LabelPlacement::kPoint, .ink = LabelInk::kWater, .size = 0.75 };
    case kIsland: return { .placement = LabelPlacement::kPoint, .size = 0.8 };
    case kIslandGroup: return { .placement = LabelPlacement::kCentred, .size = 0.85, .spacing = 0.15 };
    case kPeninsula: return { .placement = LabelPlacement::kCentred, .size = 0.8 };
    case kPlain:
        return {
            .placement = LabelPlacement::kArea, .ink = LabelInk::kPlain, .size = 0.85, .spacing = 0.15, .smallest = 0.75
        };
    case kRange:
        return { .placement = LabelPlacement::kCentred, .ink = LabelInk::kRange, .size = 0.85, .spacing = 0.15 };
    case kCountry:
        return { .placement = LabelPlacement::kCentred, .ink = LabelInk::kCountry, .size = 1.0, .spacing = 0.2 };
    case kPrefecture:
        return { .placement = LabelPlacement::kArea,
                 .ink = LabelInk::kPrefecture,
                 .size = 0.85,
                 .withinPrefecture = true,
                 .smallest = 0.7 };
    case kCapital: return { .placement = LabelPlacement::kPoint, .symbol = LabelSymbol::kRingDot, .size = 0.8 };
    case kCity: return { .placement = LabelPlacement::kPoint, .symbol = LabelSymbol::kDot, .size = 0.75 };
    case kPeak: return { .placement = LabelPlacement::kPoint, .symbol = LabelSymbol::kTriangle, .size = 0.75 };
    }
    return {};
}

int EffectiveRank(const Place& place)
{
    constexpr int kOfficeRank = 2;
    return place.kind == PlaceKind::kCapital ? std::min(place.rank, kOfficeRank) : place.rank;
}

int KindPriority(PlaceKind kind)
{
    using enum PlaceKind;
    constexpr std::array<PlaceKind, kPlaceKindCount> kOrder {
        kSea,         kCapital, kIsland, kPeak,      kCountry, kTrench, kStrait,     kRange,
        kIslandGroup, kLake,    kBay,    kPeninsula, kCity,    kPlain,  kPrefecture,
    };
    for (std::size_t i = 0; i < kOrder.size(); ++i)
        if (kOrder[i] == kind)
            return static_cast<int>(i);
    return kPlaceKindCount;
}

int DefaultLabelRank(double mapWidthEms)
{
    constexpr std::array<double, 3> kWidths { 68, 85, 120 }; // ems past which ranks 3, 4 and 5 come in
    int rank = 2;
    for (double width : kWidths)
        if (mapWidthEms >= width)
            ++rank;
    return rank;
}

} // namespace orvane
