// The layout of labels on its own, with type of fixed advances: nothing overlaps, everything stays
// in the frame and clear of obstacles, points try the cartographic order, higher ranks go first,
// areas shrink within limits, and the result is the same on every run.
#include "labels/label_candidates.h"
#include "labels/label_layout.h"
#include "labels/prefecture_lookup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane {
namespace {

// Full-width letters one em wide, the rest (digits) a little over half.
class FixedAdvances final : public LabelTextMeasure {
public:
    double Advance(std::string_view text, double pixels, bool) const override
    {
        double advance = 0;
        for (const std::string& letter : LettersOf(text))
            advance += (letter.size() > 1 ? 1.0 : 0.55) * pixels;
        return advance;
    }
};

// The map of the grid at `scale` pixels a cell, its top-left corner at (left, top).
LabelRequest MapRequest(double scale, double em, int rank, double left = 100, double top = 80)
{
    LabelRequest request;
    request.frame = { left, top, kGridWidth * scale, kGridHeight * scale };
    request.project = [=](projection::LonLat p) {
        const projection::CellPoint cell = projection::CellPointOf(p.lon, p.lat);
        return LabelPoint { left + cell.x * scale, top + cell.y * scale };
    };
    request.unproject = [=](LabelPoint p) { return projection::LonLatAt((p.x - left) / scale, (p.y - top) / scale); };
    request.em = em;
    request.lowestRank = rank;
    return request;
}

std::vector<LabelBox> AllBoxes(const LabelLayout& layout)
{
    std::vector<LabelBox> boxes;
    for (const PlacedLabel& label : layout.labels) {
        boxes.push_back(label.box);
        if (label.symbolBox)
            boxes.push_back(*label.symbolBox);
    }
    return boxes;
}

TEST(LabelLayout, NothingOverlapsAndAllStaysInTheFrameClearOfObstacles)
{
    struct Case {
        const char* what;
        LabelRequest request;
    };
    LabelRequest legendOnTheMap = MapRequest(2, 28, 3);
    legendOnTheMap.obstacles = { { 1300, 1400, 700, 500 }, { 100, 80, 400, 300 } };
    const Case cases[] = {
        { "an A4 page", MapRequest(1.9, 30, 2) },
        { "an A2 page", MapRequest(4.2, 42, 4) },
        { "the zoom view at its fit", MapRequest(0.8, 12, 2, 0, 0) },
        { "the zoom view close", MapRequest(6, 12, 5, -2000, -1500) },
        { "obstacles on the map", legendOnTheMap },
    };
    const FixedAdvances measure;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LabelLayout layout = LayOutLabels(c.request, measure);
        EXPECT_GT(layout.labels.size(), 40u);
        const std::vector<LabelBox> boxes = AllBoxes(layout);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                ASSERT_FALSE(Overlap(boxes[i], boxes[j])) << i << " and " << j;
        const LabelRect& frame = c.request.frame;
        for (const LabelBox& box : boxes) {
            const LabelRect bounds = box.Bounds();
            EXPECT_GE(bounds.x, frame.x);
            EXPECT_GE(bounds.y, frame.y);
            EXPECT_LE(bounds.Right(), frame.Right());
            EXPECT_LE(bounds.Bottom(), frame.Bottom());
            for (const LabelRect& obstacle : c.request.obstacles)
                EXPECT_FALSE(Overlap(box, LabelBox::Around(obstacle)));
        }
        // Every place within the cut and the frame is named or counted as left out.
        std::size_t within = 0;
        for (const Place& place : BuiltInPlaces().places)
            within += EffectiveRank(place) <= c.request.lowestRank && frame.Contains(c.request.project(place.point));
        EXPECT_EQ(within, layout.Considered());
        for (const PlacedLabel& label : layout.labels) {
            const Place& place = BuiltInPlaces().places[label.place];
            SCOPED_TRACE(place.name);
            EXPECT_LE(EffectiveRank(place), c.request.lowestRank);
            const LabelPoint at = c.request.project(place.point);
            EXPECT_DOUBLE_EQ(at.x, label.anchor.x);
            EXPECT_DOUBLE_EQ(at.y, label.anchor.y);
            if (label.style.placement == LabelPlacement::kArea) {
                EXPECT_NEAR(at.x, label.box.centre.x, 1e-9);
                EXPECT_NEAR(at.y, label.box.centre.y, 1e-9);
            }
        }
    }
}

TEST(LabelLayout, TheSameOnEveryRun)
{
    const FixedAdvances measure;
    const LabelLayout first = LayOutLabels(MapRequest(3, 36, 4), measure);
    const LabelLayout second = LayOutLabels(MapRequest(3, 36, 4), measure);
    ASSERT_EQ(first.labels.size(), second.labels.size());
    EXPECT_EQ(first.leftOut, second.leftOut);
    for (std::size_t i = 0; i < first.labels.size(); ++i) {
        ASSERT_EQ(first.labels[i].runs.size(), second.labels[i].runs.size());
        for (std::size_t r = 0; r < first.labels[i].runs.size(); ++r) {
            EXPECT_EQ(first.labels[i].runs[r].text, second.labels[i].runs[r].text);
            EXPECT_EQ(first.labels[i].runs[r].origin.x, second.labels[i].runs[r].origin.x);
            EXPECT_EQ(first.labels[i].runs[r].origin.y, second.labels[i].runs[r].origin.y);
        }
    }
}

// A table of places of our own; no prefecture polygons are needed where no prefecture is named.
PlaceTable TableOf(std::vector<Place> places)
{
    PlaceTable table;
    table.places = std::move(places);
    return table;
}

// A plain square map of 1000 pixels a side, one pixel a unit of longitude and latitude.
LabelRequest PlainRequest(double em)
{
    LabelRequest request;
    request.frame = { 0, 0, 1000, 1000 };
    request.project = [](projection::LonLat p) { return LabelPoint { p.lon, p.lat }; };
    request.unproject = [](LabelPoint p) { return projection::LonLat { p.x, p.y }; };
    request.em = em;
    request.lowestRank = 5;
    return request;
}

TEST(LabelLayout, PointLabelsTryTheCartographicOrder)
{
    // The positions in order, as the signs of the label's offset from its dot.
    const std::pair<int, int> kOrder[] = { { 1, -1 }, { -1, -1 }, { 1, 1 },  { -1, 1 },
                                           { 1, 0 },  { -1, 0 },  { 0, -1 }, { 0, 1 } };
    const PlaceTable table =
        TableOf({ { .kind = PlaceKind::kCity, .rank = 3, .point = { 500, 500 }, .name = "東京" } });
    const PrefectureIndex none({});
    const FixedAdvances measure;
    for (std::size_t blocked = 0; blocked <= 8; ++blocked) {
        SCOPED_TRACE(blocked);
        LabelRequest request = PlainRequest(20);
        // Small obstacles on each position tried so far, far enough from the dot to leave it free.
        for (std::size_t i = 0; i < blocked; ++i)
            request.obstacles.push_back({ 500 + kOrder[i].first * 30.0 - 4, 500 + kOrder[i].second * 18.0 - 4, 8, 8 });
        const LabelLayout layout = LayOutLabels(table, none, request, measure);
        if (blocked == 8) {
            EXPECT_TRUE(layout.labels.empty());
            EXPECT_EQ(std::vector<std::size_t> { 0 }, layout.leftOut);
            continue;
        }
        ASSERT_EQ(1u, layout.labels.size());
        const LabelBox& box = layout.labels[0].box;
        const auto sign = [](double d) { return d > 1e-6 ? 1 : d < -1e-6 ? -1 : 0; };
        EXPECT_EQ(kOrder[blocked], std::pair(sign(box.centre.x - 500), sign(box.centre.y - 500)));
        EXPECT_FALSE(box.Contains({ 500, 500 }));
    }
}

TEST(LabelLayout, HigherRanksComeFirstWhateverTheTableOrder)
{
    // Two dots in the same place: the second cannot be drawn beside the first, so only the higher
    // rank's is, though it comes later in the table.
    const PlaceTable table =
        TableOf({ { .kind = PlaceKind::kCity, .rank = 4, .point = { 500, 500 }, .name = "堺" },
                  { .kind = PlaceKind::kCapital, .rank = 2, .point = { 500, 500 }, .name = "大阪" } });
    const LabelLayout layout = LayOutLabels(table, PrefectureIndex({}), PlainRequest(20), FixedAdvances());
    ASSERT_EQ(1u, layout.labels.size());
    EXPECT_EQ(1u, layout.labels[0].place);
    EXPECT_EQ(LabelSymbol::kRingDot, layout.labels[0].symbol);
    EXPECT_EQ(std::vector<std::size_t> { 0 }, layout.leftOut);
}

TEST(LabelLayout, AreasShrinkWithinTheirLimitsBeforeTheyAreLeftOut)
{
    const Place sea { .kind = PlaceKind::kSea, .rank = 1, .point = { 500, 500 }, .name = "日本海" };
    const LabelStyle style = StyleOf(sea);
    const double em = 20;
    const double full = style.size * em;
    // 3 letters and 2 spaces, no halo: the label's width at its full size.
    const double width = (3 + 2 * style.spacing) * full;
    struct Case {
        double frameWidth;
        std::optional<double> pixels; // none: left out
    };
    const double margin = 2 * kFrameMarginEms * em;
    const Case cases[] = {
        { width + margin + 1, full },
        { width * 0.95 + margin, full * 0.9 },
        { width * 0.82 + margin, full * 0.8 },
        { width * style.smallest * 0.98 + margin, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameWidth);
        LabelRequest request = PlainRequest(em);
        request.frame = { 500 - c.frameWidth / 2, 0, c.frameWidth, 1000 };
        const LabelLayout layout = LayOutLabels(TableOf({ sea }), PrefectureIndex({}), request, FixedAdvances());
        if (!c.pixels) {
            EXPECT_TRUE(layout.labels.empty());
            continue;
        }
        ASSERT_EQ(1u, layout.labels.size());
        EXPECT_NEAR(*c.pixels, layout.labels[0].pixels, 1e-9);
        EXPECT_GE(layout.labels[0].pixels, style.smallest * full - 1e-9);
    }
}

TEST(LabelLayout, PrefectureNamesStayInsideTheirPrefecture)
{
    const LabelRequest request = MapRequest(4, 26, 2);
    const LabelLayout layout = LayOutLabels(request, FixedAdvances());
    int prefectures = 0;
    for (const PlacedLabel& label : layout.labels) {
        const Place& place = BuiltInPlaces().places[label.place];
        if (place.kind != PlaceKind::kPrefecture)
            continue;
        ++prefectures;
        SCOPED_TRACE(place.name);
        const LabelBox text = label.box.Grown(-label.halo);
        for (const LabelPoint corner : text.Grown(-0.01).Corners()) {
            const PrefectureShape* found = BuiltInPrefectureIndex().At(request.unproject(corner));
            ASSERT_TRUE(found);
            EXPECT_EQ(place.name, found->name);
        }
    }
    EXPECT_GE(prefectures, 10);
}

TEST(LabelLayout, SteepFeaturesAreWrittenTopToBottomAlongThem)
{
    const PlaceTable table =
        TableOf({ { .kind = PlaceKind::kRange, .rank = 2, .point = { 500, 500 }, .angle = 80, .name = "飛騨山脈" },
                  { .kind = PlaceKind::kStrait, .rank = 2, .point = { 200, 200 }, .angle = 30, .name = "対馬海峡" } });
    const LabelLayout layout = LayOutLabels(table, PrefectureIndex({}), PlainRequest(20), FixedAdvances());
    ASSERT_EQ(2u, layout.labels.size());
    const PlacedLabel& range = layout.labels[0].place == 0 ? layout.labels[0] : layout.labels[1];
    const PlacedLabel& strait = layout.labels[0].place == 0 ? layout.labels[1] : layout.labels[0];
    // Four letters down the column, each below the one before and a little to the left of it (the
    // ridge runs 80° from east: north by a little east), each turned 10° clockwise with it.
    ASSERT_EQ(4u, range.runs.size());
    for (std::size_t i = 1; i < range.runs.size(); ++i) {
        const double dx = range.runs[i].origin.x - range.runs[i - 1].origin.x;
        const double dy = range.runs[i].origin.y - range.runs[i - 1].origin.y;
        EXPECT_NEAR(-std::cos(80 * std::numbers::pi / 180), dx / std::hypot(dx, dy), 1e-9);
        EXPECT_GT(dy, 0);
        EXPECT_DOUBLE_EQ(-10, range.runs[i].angle);
    }
    EXPECT_DOUBLE_EQ(-10, range.box.angle);
    // A gentler feature: its letters in a row turned up 30°, centred on it.
    EXPECT_DOUBLE_EQ(30, strait.box.angle);
    for (const LabelRun& run : strait.runs)
        EXPECT_DOUBLE_EQ(30, run.angle);
    EXPECT_NEAR(200, strait.box.centre.x, 1e-9);
    EXPECT_NEAR(200, strait.box.centre.y, 1e-9);
}

TEST(LabelStyle, LettersAreSpacedAsReadersStillReadOneWord)
{
    for (const Place& place : BuiltInPlaces().places) {
        SCOPED_TRACE(place.name);
        const double spacing = StyleOf(place).spacing;
        EXPECT_TRUE(spacing == 0 || (spacing >= kSpacingRange[0] && spacing <= kSpacingRange[1])) << spacing;
    }
}

TEST(LabelRank, LargerMapsNameMore)
{
    int last = 0;
    for (double ems = 20; ems < 400; ems += 5) {
        const int rank = DefaultLabelRank(ems);
        EXPECT_GE(rank, std::max(last, 2));
        EXPECT_LE(rank, kBottomPlaceRank);
        last = rank;
    }
    EXPECT_EQ(2, DefaultLabelRank(60));
    EXPECT_EQ(kBottomPlaceRank, DefaultLabelRank(400));
    // Every prefectural office counts as rank 2 at most, as a city of its rank would not.
    EXPECT_EQ(2, EffectiveRank({ .kind = PlaceKind::kCapital, .rank = 3 }));
    EXPECT_EQ(2, EffectiveRank({ .kind = PlaceKind::kCapital, .rank = 2 }));
    EXPECT_EQ(1, EffectiveRank({ .kind = PlaceKind::kCapital, .rank = 1 }));
    EXPECT_EQ(3, EffectiveRank({ .kind = PlaceKind::kCity, .rank = 3 }));
}

} // namespace
} // namespace orvane
