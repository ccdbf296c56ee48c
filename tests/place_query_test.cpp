#include "map/place_query.h"

#include "grid/map_geometry.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(PlaceQuery, ShownPointsFallInTheirTwoByTwoCells)
{
    struct Case {
        double x, y;
        std::optional<projection::Cell> cell;
    };
    const Case cases[] = {
        { 0, 0, projection::Cell { 0, 0 } },
        { 0.49, 0.51, projection::Cell { 0, 1 } },
        { 239.5, 242.75, projection::Cell { 479, 485 } },
        { 479.99, 484.99, projection::Cell { 959, 969 } },
        { 480, 10, std::nullopt },
        { 10, 485, std::nullopt },
        { -0.01, 10, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const auto cell = CellOfShownPoint(c.x, c.y);
        ASSERT_EQ(c.cell.has_value(), cell.has_value());
        if (cell)
            EXPECT_EQ(*c.cell, *cell);
    }
}

TEST(PlaceQuery, CellsOfLongitudesAndLatitudes)
{
    // The centre of a cell maps back to the cell; points off the map to none.
    for (const projection::Cell cell :
         { projection::Cell { 0, 0 }, projection::Cell { 589, 495 }, projection::Cell { 959, 969 } }) {
        const projection::LonLat centre = projection::CellCentre(cell.x, cell.y);
        EXPECT_EQ(cell, CellOfLonLat(centre.lon, centre.lat));
    }
    EXPECT_FALSE(CellOfLonLat(100, 35));
    EXPECT_FALSE(CellOfLonLat(140, 60));
    EXPECT_FALSE(CellOfLonLat(140, 90));
    EXPECT_FALSE(CellOfLonLat(121.84, 35)); // just west of the map: not folded onto column 0
}

TEST(PlaceQuery, TheBandsWords)
{
    struct Case {
        PlaceInfo place;
        const char* text;
    };
    const Case cases[] = {
        { { { 0, 0 }, { 138.72667, 35.36 }, 3132, PlaceClass::kJapan },
          "北緯35°21.6′ 東経138°43.6′  標高 3,132 m  陸 (日本)" },
        { { { 0, 0 }, { 139.8, 35.5 }, -1250, PlaceClass::kSea }, "北緯35°30.0′ 東経139°48.0′  水深 1,250 m  海" },
        { { { 0, 0 }, { 127.0, 39.99999 }, 0, PlaceClass::kForeign }, "北緯40°0.0′ 東経127°0.0′  標高 0 m  陸 (外国)" },
        { { { 0, 0 }, { 144.0, 38.5 }, std::nullopt, PlaceClass::kSea }, "北緯38°30.0′ 東経144°0.0′  海" },
        { { { 0, 0 }, { 144.0, 38.5 }, -10000, PlaceClass::kSea }, "北緯38°30.0′ 東経144°0.0′  水深 10,000 m  海" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, ReadoutText(c.place));
}

} // namespace
} // namespace orvane
