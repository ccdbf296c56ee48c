// Regions by name: the 47 prefectures (長野県, or 長野 without 都, 府 or 県) and the eight regions
// of Japan as schoolbooks divide it (北海道, 東北, 関東, 中部, 近畿, 中国, 四国, 九州・沖縄), each the
// union of its prefectures, from the prefectures' polygons (labels/places.h). A named region is the
// bounding box of its prefectures' land with a margin of kNamedRegionMargin of its larger side,
// within the frame. A prefecture's land is its largest piece and the islands within
// kIslandReachKm of it or of one so reached: 東京都 without the Izu and Ogasawara islands, 沖縄県
// without Miyako, Yaeyama and Kume, 鹿児島県 without Tokara and Amami, 島根県 without Oki, as atlases
// set them apart in insets.
#pragma once

#include "region/region.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

inline constexpr double kNamedRegionMargin = 0.05;
inline constexpr double kIslandReachKm = 30;

struct RegionOfJapan {
    const char* name;
    std::vector<int> prefectures; // JIS X 0401 codes
};

// The eight regions, north to south.
[[nodiscard]] std::span<const RegionOfJapan> RegionsOfJapan();

// The region a name gives; raises RegionError naming what is known for a name that is none.
[[nodiscard]] Region RegionNamed(std::string_view name);
// The box of the land it names, without the margin.
[[nodiscard]] LonLatBox LandBoxNamed(std::string_view name);

// A region from the words of --region: a box W/E/S/N (region.h), or a name.
[[nodiscard]] Region ParseRegion(std::string_view text);

// The names a list offers: the eight regions, then the other 46 prefectures by their codes.
[[nodiscard]] std::vector<std::string> RegionNames();

} // namespace orvane
