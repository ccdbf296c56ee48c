#include "labels/label_layout.h"

#include "labels/label_candidates.h"
#include "labels/prefecture_lookup.h"

#include <algorithm>
#include <tuple>

namespace orvane {
namespace {

constexpr double kCellEms = 4;   // the collision grid's cells
constexpr int kRepairRounds = 3; // of moving a placed label aside for one left out

struct Named {
    std::size_t place;
    LabelPoint anchor;
};

// The places within the cut whose point lies in the frame, in the order they are placed: by rank,
// by kind, and among offices of the same cut by their own rank.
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
        return std::tuple(EffectiveRank(p), KindPriority(p.kind), p.rank)
            < std::tuple(EffectiveRank(q), KindPriority(q.kind), q.rank);
    });
    return named;
}

bool WithinFrame(const LabelBox& box, const LabelRect& inner)
{
    const LabelRect bounds = box.Bounds();
    return bounds.x >= inner.x && bounds.y >= inner.y && bounds.Right() <= inner.Right()
        && bounds.Bottom() <= inner.Bottom();
}

// The greedy placement of Mapnik's collision detector, then a repair as PAL's chain search does at
// its shortest: a place left out takes a position held by one label placed before it when that
// label can move to another of its own positions.
class LabelPlacer {
public:
    LabelPlacer(const PlaceTable& table, const PrefectureIndex& prefectures, const LabelRequest& request,
                const LabelTextMeasure& measure)
        : m_table(table)
        , m_prefectures(prefectures)
        , m_request(request)
        , m_measure(measure)
        , m_em(request.em)
        , m_gap(kLabelGapEms * request.em)
        , m_placed(request.frame, kCellEms * request.em)
    {
        const double margin = kFrameMarginEms * m_em;
        m_inner = { request.frame.x + margin, request.frame.y + margin, request.frame.width - 2 * margin,
                    request.frame.height - 2 * margin };
        for (const LabelRect& obstacle : request.obstacles)
            File(LabelBox::Around(obstacle), kNobody);
    }

    LabelLayout Run()
    {
        const std::vector<Named> toName = PlacesToName(m_table, m_request);
        m_entries.resize(toName.size());
        for (std::size_t i = 0; i < toName.size(); ++i)
            PlaceGreedily(i, toName[i]);
        for (int round = 0; round < kRepairRounds; ++round) {
            bool moved = false;
            for (std::size_t i = 0; i < m_entries.size(); ++i)
                moved = (!m_entries[i].chosen && Repair(i)) || moved;
            if (!moved)
                break;
        }
        return Result();
    }

private:
    static constexpr std::size_t kNobody = static_cast<std::size_t>(-1);

    // A place to name: its candidates, the one taken, and the boxes filed for it.
    struct Entry {
        Named named;
        LabelStyle style;
        std::optional<LabelBox> symbol;
        std::vector<LabelCandidate> candidates;
        std::optional<std::size_t> chosen;
        std::optional<std::size_t> labelBox, symbolBox;
    };

    std::size_t File(const LabelBox& box, std::size_t owner)
    {
        const std::size_t id = m_placed.Add(box);
        m_owners.resize(id + 1, kNobody);
        m_owners[id] = owner;
        return id;
    }

    // Whether the candidate may go where it is, the placed boxes aside.
    bool Allowed(const Entry& entry, const LabelCandidate& candidate) const
    {
        if (!WithinFrame(candidate.box, m_inner))
            return false;
        if (!entry.style.withinPrefecture)
            return true;
        // The letters' box lies in the prefecture: its corners, the middles of its sides, its centre.
        const auto corners = candidate.text.Grown(-0.001).Corners();
        std::vector<LabelPoint> points(corners.begin(), corners.end());
        for (std::size_t i = 0; i < 4; ++i)
            points.push_back(
                { (corners[i].x + corners[(i + 1) % 4].x) / 2, (corners[i].y + corners[(i + 1) % 4].y) / 2 });
        points.push_back(candidate.text.centre);
        const int code = m_table.places[entry.named.place].prefecture;
        return std::ranges::all_of(points, [&](LabelPoint p) {
            const PrefectureShape* found = m_prefectures.At(m_request.unproject(p));
            return found && found->code == code;
        });
    }

    void Take(std::size_t index, std::size_t candidate)
    {
        Entry& entry = m_entries[index];
        entry.chosen = candidate;
        entry.labelBox = File(entry.candidates[candidate].box, index);
        if (entry.symbol && !entry.symbolBox)
            entry.symbolBox = File(*entry.symbol, kNobody);
    }

    void PlaceGreedily(std::size_t index, const Named& named)
    {
        Entry& entry = m_entries[index];
        entry.named = named;
        const Place& place = m_table.places[named.place];
        entry.style = StyleOf(place);
        if (entry.style.symbol != LabelSymbol::kNone) {
            entry.symbol = SymbolBox(entry.style.symbol, named.anchor, SymbolSize(entry.style.symbol, m_em));
            if (!WithinFrame(*entry.symbol, m_inner) || m_placed.Collides(entry.symbol->Grown(m_gap)))
                return; // its place is taken: no label can stand for it
        }
        entry.candidates = CandidatesOf(place, entry.style, named.anchor, m_em, m_measure);
        for (std::size_t c = 0; c < entry.candidates.size(); ++c)
            if (!m_placed.Collides(entry.candidates[c].box.Grown(m_gap)) && Allowed(entry, entry.candidates[c])) {
                Take(index, c);
                return;
            }
    }

    // Room for a place left out, made by moving one label in its way to another of its positions.
    bool Repair(std::size_t index)
    {
        Entry& entry = m_entries[index];
        if (entry.candidates.empty())
            return false;
        for (std::size_t c = 0; c < entry.candidates.size(); ++c) {
            const LabelCandidate& candidate = entry.candidates[c];
            if (!Allowed(entry, candidate))
                continue;
            const std::vector<std::size_t> inTheWay = m_placed.Colliding(candidate.box.Grown(m_gap));
            if (inTheWay.size() != 1 || m_owners[inTheWay[0]] == kNobody)
                continue;
            const std::size_t other = m_owners[inTheWay[0]];
            Entry& moving = m_entries[other];
            m_placed.Remove(*moving.labelBox);
            const std::size_t held = File(candidate.box, index);
            for (std::size_t d = 0; d < moving.candidates.size(); ++d) {
                if (d == *moving.chosen || m_placed.Collides(moving.candidates[d].box.Grown(m_gap))
                    || !Allowed(moving, moving.candidates[d]))
                    continue;
                moving.chosen = d;
                moving.labelBox = File(moving.candidates[d].box, other);
                entry.chosen = c;
                entry.labelBox = held;
                if (entry.symbol)
                    entry.symbolBox = File(*entry.symbol, kNobody);
                return true;
            }
            m_placed.Remove(held);
            moving.labelBox = File(moving.candidates[*moving.chosen].box, other);
        }
        return false;
    }

    LabelLayout Result()
    {
        LabelLayout layout;
        for (Entry& entry : m_entries) {
            if (!entry.chosen) {
                layout.leftOut.push_back(entry.named.place);
                continue;
            }
            LabelCandidate& candidate = entry.candidates[*entry.chosen];
            layout.labels.push_back({ .place = entry.named.place,
                                      .style = entry.style,
                                      .anchor = entry.named.anchor,
                                      .pixels = candidate.pixels,
                                      .halo = entry.style.halo ? kHaloShare * candidate.pixels : 0,
                                      .box = candidate.box,
                                      .symbol = entry.style.symbol,
                                      .symbolSize = SymbolSize(entry.style.symbol, m_em),
                                      .symbolBox = entry.symbol,
                                      .runs = std::move(candidate.runs) });
        }
        return layout;
    }

    const PlaceTable& m_table;
    const PrefectureIndex& m_prefectures;
    const LabelRequest& m_request;
    const LabelTextMeasure& m_measure;
    double m_em;
    double m_gap;
    LabelRect m_inner;
    CollisionIndex m_placed;
    std::vector<std::size_t> m_owners; // the entry each filed box is a label of; kNobody for the rest
    std::vector<Entry> m_entries;
};

} // namespace

std::string HeightText(int metres) { return std::to_string(metres); }

LabelLayout LayOutLabels(const PlaceTable& table, const PrefectureIndex& prefectures, const LabelRequest& request,
                         const LabelTextMeasure& measure)
{
    return LabelPlacer(table, prefectures, request, measure).Run();
}

LabelLayout LayOutLabels(const LabelRequest& request, const LabelTextMeasure& measure)
{
    return LayOutLabels(BuiltInPlaces(), BuiltInPrefectureIndex(), request, measure);
}

} // namespace orvane
