#include "region/region_names.h"

#include "labels/places.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orvane {
namespace {

const std::array<RegionOfJapan, 8> kRegions { {
    { "北海道", { 1 } },
    { "東北", { 2, 3, 4, 5, 6, 7 } },
    { "関東", { 8, 9, 10, 11, 12, 13, 14 } },
    { "中部", { 15, 16, 17, 18, 19, 20, 21, 22, 23 } },
    { "近畿", { 24, 25, 26, 27, 28, 29, 30 } },
    { "中国", { 31, 32, 33, 34, 35 } },
    { "四国", { 36, 37, 38, 39 } },
    { "九州・沖縄", { 40, 41, 42, 43, 44, 45, 46, 47 } },
} };

// Other ways of writing a region's name.
struct Alias {
    const char* alias;
    const char* name;
};
constexpr std::array<Alias, 2> kAliases { { { "九州沖縄", "九州・沖縄" }, { "九州･沖縄", "九州・沖縄" } } };

constexpr double kKmPerDegree = 6371.0 * std::numbers::pi / 180;

double Gap(double lowA, double highA, double lowB, double highB)
{
    return std::max({ 0.0, lowA - highB, lowB - highA });
}

// How far apart two boxes lie on the ground, at their latitude.
double KilometresApart(const LonLatBox& a, const LonLatBox& b)
{
    const double latitude = (a.south + a.north + b.south + b.north) / 4;
    const double across = Gap(a.west, a.east, b.west, b.east) * std::cos(latitude * std::numbers::pi / 180);
    const double down = Gap(a.south, a.north, b.south, b.north);
    return std::hypot(across, down) * kKmPerDegree;
}

LonLatBox BoxOfRing(const std::vector<projection::LonLat>& ring)
{
    LonLatBox box { 1e9, -1e9, 1e9, -1e9 };
    for (const projection::LonLat& point : ring) {
        box.west = std::min(box.west, point.lon);
        box.east = std::max(box.east, point.lon);
        box.south = std::min(box.south, point.lat);
        box.north = std::max(box.north, point.lat);
    }
    return box;
}

LonLatBox Union(const LonLatBox& a, const LonLatBox& b)
{
    return { std::min(a.west, b.west), std::max(a.east, b.east), std::min(a.south, b.south),
             std::max(a.north, b.north) };
}

double Area(const LonLatBox& box) { return (box.east - box.west) * (box.north - box.south); }

// The box of a prefecture's land: its largest piece and the islands within kIslandReachKm of it,
// or of an island so reached.
LonLatBox LandBox(const PrefectureShape& prefecture)
{
    std::vector<LonLatBox> pieces;
    for (const auto& ring : prefecture.rings)
        if (!ring.empty())
            pieces.push_back(BoxOfRing(ring));
    if (pieces.empty())
        throw RegionError("the prefecture " + prefecture.name + " has no outline");
    std::ranges::sort(pieces, [](const LonLatBox& a, const LonLatBox& b) { return Area(a) > Area(b); });
    std::vector<LonLatBox> reached { pieces.front() };
    std::vector<bool> taken(pieces.size(), false);
    taken[0] = true;
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (!taken[i] && std::ranges::any_of(reached, [&](const LonLatBox& r) {
                    return KilometresApart(r, pieces[i]) <= kIslandReachKm;
                })) {
                taken[i] = true;
                reached.push_back(pieces[i]);
                grew = true;
            }
    }
    LonLatBox box = reached.front();
    for (const LonLatBox& piece : reached)
        box = Union(box, piece);
    return box;
}

// A prefecture's name, or the same without 都, 府 or 県.
bool NamesPrefecture(std::string_view name, std::string_view prefecture)
{
    if (name == prefecture)
        return true;
    for (const std::string_view suffix : { "都", "府", "県" })
        if (prefecture.ends_with(suffix) && name == prefecture.substr(0, prefecture.size() - suffix.size()))
            return true;
    return false;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // The ideographic space, as a Japanese keyboard types it.
    constexpr std::string_view kWideSpace = "\u3000";
    while (text.starts_with(kWideSpace))
        text.remove_prefix(kWideSpace.size());
    while (text.ends_with(kWideSpace))
        text.remove_suffix(kWideSpace.size());
    return text;
}

// The prefectures' codes a name gives, with the name written as it is meant.
std::optional<std::pair<std::string, std::vector<int>>> CodesNamed(std::string_view name)
{
    for (const Alias& alias : kAliases)
        if (name == alias.alias)
            name = alias.name;
    for (const RegionOfJapan& region : kRegions)
        if (name == region.name)
            return std::pair { std::string(region.name), region.prefectures };
    for (const PrefectureShape& prefecture : BuiltInPlaces().prefectures)
        if (NamesPrefecture(name, prefecture.name))
            return std::pair { prefecture.name, std::vector<int> { prefecture.code } };
    return std::nullopt;
}

} // namespace

std::span<const RegionOfJapan> RegionsOfJapan() { return kRegions; }

LonLatBox LandBoxNamed(std::string_view name)
{
    const auto codes = CodesNamed(Trimmed(name));
    if (!codes)
        throw RegionError(
            "no prefecture or region of Japan is named '" + std::string(name)
            + "': give a prefecture (長野県 or 長野), one of the eight regions (北海道, 東北, 関東, 中部, "
              "近畿, 中国, 四国, 九州・沖縄), or a box W/E/S/N in degrees");
    const std::vector<PrefectureShape>& prefectures = BuiltInPlaces().prefectures;
    std::optional<LonLatBox> box;
    for (const int code : codes->second) {
        const LonLatBox land = LandBox(prefectures.at(static_cast<std::size_t>(code - 1)));
        box = box ? Union(*box, land) : land;
    }
    return *box;
}

Region RegionNamed(std::string_view name)
{
    const auto codes = CodesNamed(Trimmed(name));
    const LonLatBox land = LandBoxNamed(name);
    // The margin may pass the frame's edges, which cut it; the land itself lies within.
    const FrameRect area = WithMargin(AreaOfBox(land), kNamedRegionMargin);
    Region region = RegionOfBox(BoxOfArea(area), codes->first);
    region.named = true;
    return region;
}

Region ParseRegion(std::string_view text)
{
    if (text.empty())
        throw RegionError("--region needs W/E/S/N or a name");
    // A name has no digits; a box is made of them.
    const bool box = std::ranges::any_of(text, [](char c) { return c >= '0' && c <= '9'; });
    if (!box)
        return RegionNamed(text);
    return RegionOfBox(ParseBox(text), std::string(text));
}

std::vector<std::string> RegionNames()
{
    std::vector<std::string> names;
    for (const RegionOfJapan& region : kRegions)
        names.emplace_back(region.name);
    for (const PrefectureShape& prefecture : BuiltInPlaces().prefectures)
        if (prefecture.name != kRegions.front().name)
            names.push_back(prefecture.name);
    return names;
}

} // namespace orvane
