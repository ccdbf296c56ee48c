// The built-in places: the resource holds every row of the project's tables as they are written,
// with the prefectures' polygons (the Amami islands Kagoshima's), and a damaged copy is refused.
#include "labels/places.h"
#include "labels/prefecture_lookup.h"
#include "map/resources.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace orvane {
namespace {

std::vector<std::map<std::string, std::string>> ReadTable(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    std::vector<std::string> header;
    std::istringstream names(line);
    for (std::string name; std::getline(names, name, '\t');)
        header.push_back(name);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(file, line)) {
        std::map<std::string, std::string> row;
        std::size_t at = 0;
        for (const std::string& name : header) {
            const std::size_t end = std::min(line.find('\t', at), line.size());
            row[name] = line.substr(at, end - at);
            at = end + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(Places, EveryRowOfTheTablesAsWritten)
{
    const auto placesFile = test::SharedDataFile("places.tsv");
    const auto prefecturesFile = test::SharedDataFile("prefectures.tsv");
    if (!placesFile || !prefecturesFile)
        GTEST_SKIP() << "the shared place tables are not here";
    const PlaceTable& table = BuiltInPlaces();
    const auto rows = ReadTable(*placesFile);
    ASSERT_EQ(rows.size(), table.places.size());
    const std::regex angle("angle=(-?[0-9.]+)");
    const std::regex prefecture("(pref|JIS X 0401 code) ([0-9]{2})");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const Place& place = table.places[i];
        SCOPED_TRACE(row.at("name_ja"));
        EXPECT_EQ(row.at("kind"), PlaceKindName(place.kind));
        EXPECT_EQ(row.at("name_ja"), place.name);
        EXPECT_EQ(std::stoi(row.at("rank")), place.rank);
        EXPECT_NEAR(std::stod(row.at("lon")), place.point.lon, 1e-9);
        EXPECT_NEAR(std::stod(row.at("lat")), place.point.lat, 1e-9);
        EXPECT_EQ(row.at("height_m").empty() ? std::nullopt : std::optional(std::stoi(row.at("height_m"))),
                  place.height);
        std::smatch match;
        if (std::regex_search(row.at("note"), match, angle))
            EXPECT_EQ(std::optional(std::stod(match[1])), place.angle);
        else
            EXPECT_FALSE(place.angle);
        const bool coded =
            place.kind == PlaceKind::kPrefecture || place.kind == PlaceKind::kCapital || place.kind == PlaceKind::kCity;
        if (coded && std::regex_search(row.at("note"), match, prefecture))
            EXPECT_EQ(std::stoi(match[2]), place.prefecture);
        else
            EXPECT_EQ(0, place.prefecture);
    }
    const auto prefectureRows = ReadTable(*prefecturesFile);
    ASSERT_EQ(prefectureRows.size(), table.prefectures.size());
    for (std::size_t i = 0; i < prefectureRows.size(); ++i) {
        const auto& row = prefectureRows[i];
        const PrefectureShape& shape = table.prefectures[i];
        SCOPED_TRACE(row.at("name_ja"));
        EXPECT_EQ(std::stoi(row.at("code")), shape.code);
        EXPECT_EQ(row.at("name_ja"), shape.name);
        EXPECT_NEAR(std::stod(row.at("label_lon")), shape.label.lon, 1e-9);
        EXPECT_NEAR(std::stod(row.at("label_lat")), shape.label.lat, 1e-9);
        EXPECT_EQ(std::stoi(row.at("area_km2")), shape.areaKm2);
        EXPECT_FALSE(shape.rings.empty());
        // The label point lies in its own prefecture.
        const PrefectureShape* found = BuiltInPrefectureIndex().At(shape.label);
        ASSERT_TRUE(found);
        EXPECT_EQ(shape.name, found->name);
    }
}

TEST(Places, TheAmamiIslandsAreKagoshimas)
{
    struct Case {
        const char* island;
        double lon, lat;
        const char* prefecture;
    };
    const Case cases[] = {
        { "奄美大島", 129.40, 28.29, "鹿児島県" },   { "徳之島", 128.95, 27.79, "鹿児島県" },
        { "沖永良部島", 128.60, 27.37, "鹿児島県" }, { "沖縄島", 127.97, 26.50, "沖縄県" },
        { "宮古島", 125.33, 24.78, "沖縄県" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.island);
        const PrefectureShape* found = BuiltInPrefectureIndex().At({ c.lon, c.lat });
        ASSERT_TRUE(found);
        EXPECT_EQ(c.prefecture, found->name);
    }
}

TEST(Places, ADamagedTableIsRefused)
{
    const auto bytes = FindResource("Places");
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    const std::string damaged = "Places の地名データが壊れています。";
    // Cut anywhere, with a byte too many, with a wrong magic or a kind past the last.
    for (const std::size_t size : { std::size_t { 0 }, std::size_t { 4 }, std::size_t { 5 }, std::size_t { 40 },
                                    copy.size() / 2, copy.size() - 1 }) {
        SCOPED_TRACE(size);
        EXPECT_EQ(damaged, test::ErrorMessageOf([&] { (void)ReadPlaceTable(std::span(copy).first(size)); }));
    }
    std::vector<std::uint8_t> longer = copy;
    longer.push_back(0);
    EXPECT_EQ(damaged, test::ErrorMessageOf([&] { (void)ReadPlaceTable(longer); }));
    std::vector<std::uint8_t> magic = copy;
    magic[0] = 'X';
    EXPECT_EQ(damaged, test::ErrorMessageOf([&] { (void)ReadPlaceTable(magic); }));
    std::vector<std::uint8_t> kind = copy;
    kind[7] = kPlaceKindCount; // the first place's kind, after the magic, the version and the count's two bytes
    EXPECT_EQ(damaged, test::ErrorMessageOf([&] { (void)ReadPlaceTable(kind); }));
    EXPECT_EQ(321u, ReadPlaceTable(copy).places.size());
}

} // namespace
} // namespace orvane
