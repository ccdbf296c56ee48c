#include "map/world_file.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// GDAL looks for NAME.pgw beside NAME.png whatever the case of ".png".
TEST(WorldFile, SideFileNamesFollowGdal)
{
    const struct {
        const char* png;
        const char* world;
    } cases[] = {
        { "map.png", "map.pgw" },       { "map.PNG", "map.pgw" },         { "map.Png", "map.pgw" },
        { "d/map.pNG", "d/map.pgw" },   { "map", "map.pgw" },             { "map.tif", "map.tif.pgw" },
        { "a.png/map", "a.png/map.pgw" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.world, WorldFilePath(c.png)) << c.png;
        EXPECT_EQ(std::string(c.png) + ".aux.xml", AuxiliaryFilePath(c.png)) << c.png;
    }
}

} // namespace
} // namespace orvane
