// Where a saved map lies on the Earth, for GIS tools: a world file and a GDAL auxiliary file
// beside the PNG file, holding its affine placement in spherical Mercator (EPSG:3857).
#pragma once

#include <string>

namespace orvane {

// NAME.pgw for NAME.png in any case, as GDAL looks for it (any other name gets ".pgw" added), and
// NAME.png.aux.xml.
[[nodiscard]] std::string WorldFilePath(const std::string& pngPath);
[[nodiscard]] std::string AuxiliaryFilePath(const std::string& pngPath);

// The world file's six lines for a map of `cellsPerPixel` grid cells a pixel: pixel width,
// two rotations of 0, pixel height (negative), and the centre of the top-left pixel.
[[nodiscard]] std::string WorldFileText(int cellsPerPixel);
// The GDAL auxiliary file: the coordinate system and the same geotransform.
[[nodiscard]] std::string AuxiliaryFileText(int cellsPerPixel);

// Writes both beside the PNG file at `pngPath`, each replaced only once complete; raises
// FileCreateError as WriteFileAtomically does.
void WriteWorldFiles(const std::string& pngPath, int cellsPerPixel);

} // namespace orvane
