// The places the map names (resources/Places.bin, made by tools/make_places.py from the project's
// tables of place names and Natural Earth's prefectures): seas, straits, bays, trenches, islands,
// peninsulas, plains, ranges, lakes, neighbouring countries, prefectures, their offices, other
// cities and peaks, each with its rank, and the 47 prefectures' polygons.
#pragma once

#include "grid/projection.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// In the order of the file's kind numbers.
enum class PlaceKind : std::uint8_t {
    kPrefecture,
    kCapital, // a prefectural office (都道府県庁), named by its city
    kCity,
    kPeak,
    kSea,
    kStrait,
    kBay,
    kTrench,
    kIsland,
    kIslandGroup,
    kPeninsula,
    kPlain,
    kRange,
    kLake,
    kCountry,
};
inline constexpr int kPlaceKindCount = 15;

// "prefecture", "capital", ... as the tables name the kinds.
[[nodiscard]] std::string_view PlaceKindName(PlaceKind kind);

inline constexpr int kTopPlaceRank = 1;    // always shown on a page of all Japan
inline constexpr int kBottomPlaceRank = 5; // large maps only

struct Place {
    PlaceKind kind { PlaceKind::kCity };
    int rank { kBottomPlaceRank };
    int prefecture { 0 };           // JIS X 0401 code of a prefecture, capital or city; 0 for others
    projection::LonLat point {};    // where the label or its symbol goes
    std::optional<int> height {};   // metres, for peaks
    std::optional<double> angle {}; // degrees counter-clockwise from east on the map, along a linear feature
    std::string name {};            // UTF-8, as Japanese maps write it
};

struct PrefectureShape {
    int code { 0 }; // JIS X 0401, 1 (北海道) to 47 (沖縄県)
    std::string name;
    projection::LonLat label;
    int areaKm2 { 0 };
    // Outer rings in longitude and latitude, closed implicitly; the prefecture is their union.
    std::vector<std::vector<projection::LonLat>> rings;
};

struct PlaceTable {
    std::vector<Place> places;
    std::vector<PrefectureShape> prefectures; // by code: prefectures[code - 1]
};

// The table in `bytes`; raises Error naming `name` when the file is damaged.
[[nodiscard]] PlaceTable ReadPlaceTable(std::span<const std::uint8_t> bytes, std::string_view name = "Places");
// The built-in table, read once.
[[nodiscard]] const PlaceTable& BuiltInPlaces();

} // namespace orvane
