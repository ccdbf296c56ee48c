#include "labels/places.h"

#include "core/varint_reader.h"
#include "map/resources.h"

#include <array>

namespace orvane {
namespace {

constexpr std::array<std::string_view, kPlaceKindCount> kKindNames {
    "prefecture", "capital",      "city",      "peak",  "sea",   "strait", "bay",     "trench",
    "island",     "island_group", "peninsula", "plain", "range", "lake",   "country",
};

constexpr int kPrefectureCount = 47;
constexpr double kPlaceUnits = 1e4;   // a place's degrees, as the tables write them
constexpr double kOutlineUnits = 1e7; // a polygon's

projection::LonLat ReadPoint(VarintReader& file, double units)
{
    const auto lon = static_cast<double>(file.Signed()) / units;
    const auto lat = static_cast<double>(file.Signed()) / units;
    if (!(lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90))
        file.Fail();
    return { lon, lat };
}

Place ReadPlace(VarintReader& file)
{
    Place place;
    place.kind = static_cast<PlaceKind>(file.VarintUpTo(kPlaceKindCount - 1));
    place.rank = static_cast<int>(file.VarintUpTo(kBottomPlaceRank));
    if (place.rank < kTopPlaceRank)
        file.Fail();
    place.prefecture = static_cast<int>(file.VarintUpTo(kPrefectureCount));
    place.point = ReadPoint(file, kPlaceUnits);
    if (const auto height = file.VarintUpTo(9000); height > 0)
        place.height = static_cast<int>(height);
    if (const auto angle = file.VarintUpTo(3601); angle > 0) {
        const std::uint64_t coded = angle - 1;
        const auto tenths =
            (coded & 1) != 0 ? -static_cast<std::int64_t>(coded >> 1) - 1 : static_cast<std::int64_t>(coded >> 1);
        if (tenths <= -900 || tenths > 900)
            file.Fail();
        place.angle = static_cast<double>(tenths) / 10;
    }
    place.name = file.Text();
    if (place.name.empty())
        file.Fail();
    return place;
}

PrefectureShape ReadPrefecture(VarintReader& file, int code)
{
    PrefectureShape prefecture;
    prefecture.code = static_cast<int>(file.Varint());
    if (prefecture.code != code)
        file.Fail();
    prefecture.name = file.Text();
    prefecture.label = ReadPoint(file, kPlaceUnits);
    prefecture.areaKm2 = static_cast<int>(file.VarintUpTo(100000));
    // Every ring takes at least one byte, every point two.
    prefecture.rings.resize(file.VarintUpTo(file.Left()));
    for (auto& ring : prefecture.rings) {
        const std::uint64_t points = file.VarintUpTo(file.Left() / 2);
        if (points < 3)
            file.Fail();
        ring.reserve(points);
        std::int64_t lon = 0;
        std::int64_t lat = 0;
        for (std::uint64_t i = 0; i < points; ++i) {
            lon += file.Signed();
            lat += file.Signed();
            ring.push_back({ static_cast<double>(lon) / kOutlineUnits, static_cast<double>(lat) / kOutlineUnits });
        }
    }
    return prefecture;
}

} // namespace

std::string_view PlaceKindName(PlaceKind kind) { return kKindNames.at(static_cast<std::size_t>(kind)); }

PlaceTable ReadPlaceTable(std::span<const std::uint8_t> bytes, std::string_view name)
{
    // The layout is described in tools/make_places.py, which writes it.
    VarintReader file(bytes, std::string(name) + " の地名データが壊れています。");
    for (const std::uint8_t expected : { 'O', 'P', 'L', 'C', '\x01' })
        if (file.Byte() != expected)
            file.Fail();
    PlaceTable table;
    table.places.resize(file.VarintUpTo(file.Left() / 8));
    for (Place& place : table.places)
        place = ReadPlace(file);
    if (file.Varint() != kPrefectureCount)
        file.Fail();
    for (int code = 1; code <= kPrefectureCount; ++code)
        table.prefectures.push_back(ReadPrefecture(file, code));
    if (file.Left() != 0)
        file.Fail();
    return table;
}

const PlaceTable& BuiltInPlaces()
{
    static const PlaceTable table = ReadPlaceTable(FindResource("Places"));
    return table;
}

} // namespace orvane
