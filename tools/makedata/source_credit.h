// What a grid built from an input cites: the input's own title or file name, and for the relief
// models people build Japan's grid from (ETOPO5, ETOPO 2022, GEBCO's yearly grids), their proper
// citation. Written beside the grid (grid/grid_source.h) for the page's credits.
#pragma once

#include "gdal_handle.h"
#include "grid/grid_source.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::makedata {

// A key and its value from the input's metadata, as GDAL gives them ("NC_GLOBAL#title").
using MetadataItem = std::pair<std::string, std::string>;

// What a grid built from `input` (its name as given: a file, or GDAL's NETCDF:file:var) with this
// metadata cites: a known relief model by its citation, recognised from its file name or metadata;
// otherwise the title its metadata gives, or the input file's name.
[[nodiscard]] GridSource CreditOfSource(std::string_view input, const std::vector<MetadataItem>& metadata);

// The metadata of the input and of its band, for CreditOfSource.
[[nodiscard]] std::vector<MetadataItem> MetadataOf(GDALDatasetH dataset, GDALRasterBandH band);

} // namespace orvane::makedata
