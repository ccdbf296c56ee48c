// The resampling methods by name.
#pragma once

#include <gdalwarper.h>

#include <optional>
#include <string>

namespace orvane::makedata {

// GDAL's resampling algorithm of a name of ResamplingMethods().
[[nodiscard]] std::optional<GDALResampleAlg> FindMethod(const std::string& name);

} // namespace orvane::makedata
