#include "region/region_names.h"

#include <array>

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

} // namespace

std::span<const RegionOfJapan> RegionsOfJapan() { return kRegions; }

Region RegionNamed(std::string_view name) { throw RegionError("no region is named '" + std::string(name) + "'"); }

std::vector<std::string> RegionNames()
{
    std::vector<std::string> names;
    for (const RegionOfJapan& region : kRegions)
        names.emplace_back(region.name);
    return names;
}

} // namespace orvane
