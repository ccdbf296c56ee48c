// The large lakes as outlines (rings of class kLake), for maps drawn larger than the built-in
// mask, where they are water. They come from GSHHG, under the LGPL, so they are a data file
// installed beside the program (resources/lakes/), not compiled into it: where no file is found
// the lakes stay land, as in the full-size map.
#pragma once

#include "map/land_polygons.h"

#include <string>
#include <vector>

namespace orvane {

inline constexpr const char* kLakesFileName = "OrvaneLakes.bin";

// The lakes of the first OrvaneLakes.bin in the folders the grid is looked for in
// (grid/grid_location.h), read once for each `appDir`; none when there is no such file. Raises
// Error naming the file when it is damaged.
[[nodiscard]] const std::vector<LandRing>& InstalledLakes(const std::string& appDir);

} // namespace orvane
