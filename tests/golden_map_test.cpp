// Every setting the soak cycles through, drawn and encoded at both sizes, must give exactly the
// bytes recorded in data/golden_maps.txt: the saved maps of the settings users already have never
// change behind their backs. The table holds each file's CRC-32, Adler-32 and length.
//
// To record the table afresh (only when a change of output is intended and explained):
//   ORVANE_GOLDEN_RECORD=tests/data/golden_maps.txt build/bin/golden_map_test
#include "image/colour.h"
#include "map/orvane_map.h"
#include "map_fixture.h"
#include "png/png_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace orvane {
namespace {

std::string Fingerprint(const Bitmap& image)
{
    uLong crc = crc32(0, nullptr, 0);
    uLong adler = adler32(0, nullptr, 0);
    std::size_t length = 0;
    EncodePng(image, [&](std::span<const std::uint8_t> bytes) {
        crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
        adler = adler32(adler, bytes.data(), static_cast<uInt>(bytes.size()));
        length += bytes.size();
    });
    char text[40];
    std::snprintf(text, sizeof text, "%08lx %08lx %zu", crc, adler, length);
    return text;
}

struct GridCase {
    const char* name;
    int settings; // how many of the soak's settings, from the first
};

class GoldenMaps : public test::MapTest {
protected:
    static void SetUpTestSuite()
    {
        std::ifstream in(ORVANE_TEST_DATA_DIR "/golden_maps.txt");
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.starts_with('#'))
                continue;
            std::istringstream fields(line);
            std::string grid, size, crc, adler, length;
            int key = 0;
            fields >> grid >> key >> size >> crc >> adler >> length;
            s_expected[Key(grid, key, size)] = crc + " " + adler + " " + length;
        }
    }
    static void TearDownTestSuite()
    {
        if (const char* path = std::getenv("ORVANE_GOLDEN_RECORD")) {
            std::ofstream out(path);
            out << "# grid, setting number, size: CRC-32, Adler-32 and length of the PNG file\n";
            for (const auto& [key, value] : s_recorded)
                out << key << ' ' << value << '\n';
        }
    }
    static std::string Key(const std::string& grid, int key, const std::string& size)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s %03d %s", grid.c_str(), key, size.c_str());
        return text;
    }

    // Draws `settings` of the soak on the map's current grid and compares both sizes.
    void CheckMaps(const std::string& grid, int count)
    {
        for (int n = 0; n < count; ++n) {
            m_map->CreateMap(test::SoakSettings(n));
            for (const auto& [size, image] :
                 { std::pair { "base", &m_map->BaseBitmap }, { "full", &m_map->WorkBitmap } }) {
                const std::string key = Key(grid, n, size);
                const std::string actual = Fingerprint(*image);
                s_recorded[key] = actual;
                if (!std::getenv("ORVANE_GOLDEN_RECORD")) {
                    ASSERT_EQ(s_expected[key], actual) << key;
                }
            }
        }
        EXPECT_TRUE(m_reporter.messages.empty());
    }

    static inline std::map<std::string, std::string> s_expected;
    static inline std::map<std::string, std::string> s_recorded;
};

TEST_F(GoldenMaps, MadeUpReliefInEverySetting)
{
    test::FillMadeUpRelief(m_map->MapData);
    CheckMaps("relief", test::kSoakSettingsCount);
}

TEST_F(GoldenMaps, FlatMapWithoutAGrid) { CheckMaps("flat", 32); }

TEST_F(GoldenMaps, SharedElevationFile)
{
    const auto grid = test::SharedDataFile("JapanMap.dat");
    if (!grid)
        GTEST_SKIP() << "JapanMap.dat is not in the shared data folder";
    ASSERT_EQ(GridLoad::kLoaded, m_map->LoadMapFile(*grid));
    CheckMaps("japan", 32);
}

} // namespace
} // namespace orvane
