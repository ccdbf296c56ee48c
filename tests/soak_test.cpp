// Thousands of maps in one process: memory stays flat, and the same settings always give the
// same file. ORVANE_SOAK_MAPS sets how many (default 2000).
#include "image/colour.h"
#include "map/orvane_map.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <zlib.h>

namespace orvane {
namespace {

long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Soak, ThousandsOfMapsKeepMemoryFlatAndFilesRepeatable)
{
    const char* configured = std::getenv("ORVANE_SOAK_MAPS");
    const int maps = configured ? std::atoi(configured) : 2000;

    test::TempDir dir;
    RecordingReporter reporter;
    auto map = std::make_unique<OrvaneMap>(reporter);
    map->FormCreate(dir.Path().string());
    test::FillMadeUpRelief(map->MapData);

    std::map<int, std::uint32_t> checksums;
    long residentAfterWarmUp = 0;
    long largestResident = 0;
    int compared = 0;
    for (int n = 0; n < maps; ++n) {
        const int key = n % test::kSoakSettingsCount;
        map->CreateMap(test::SoakSettings(key));
        map->SaveUserMap();
        const std::vector<std::uint8_t> bytes = test::ReadBytes(map->UserMapPath());
        const auto checksum = static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
        const auto [at, fresh] = checksums.emplace(key, checksum);
        if (!fresh) {
            ASSERT_EQ(at->second, checksum) << "map " << n << " differs from the earlier map of the same settings";
            ++compared;
        }
        if (n == 50)
            residentAfterWarmUp = ResidentKilobytes();
        largestResident = std::max(largestResident, ResidentKilobytes());
    }
    EXPECT_TRUE(reporter.messages.empty());
    RecordProperty("maps", maps);
    RecordProperty("resident_kb_after_warm_up", static_cast<int>(residentAfterWarmUp));
    RecordProperty("resident_kb_largest", static_cast<int>(largestResident));
    std::printf("%d maps, %d compared with an earlier map of the same settings; resident %ld kB after 50 maps, "
                "largest %ld kB\n",
                maps, compared, residentAfterWarmUp, largestResident);
    if (maps > 50) {
        EXPECT_LT(largestResident - residentAfterWarmUp, 1024) << "memory grew across the run";
    }
}

} // namespace
} // namespace orvane
