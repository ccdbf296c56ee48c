// Where a saved map lies on the Earth, for GIS tools: a world file and a GDAL auxiliary file
// beside the PNG file, holding its affine placement in spherical Mercator (EPSG:3857).
#pragma once

#include "core/atomic_file.h"
#include "core/file_io.h"
#include "grid/frame_view.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// NAME.pgw for NAME.png in any case, as GDAL looks for it (any other name gets ".pgw" added), and
// NAME.png.aux.xml.
[[nodiscard]] std::string WorldFilePath(const std::string& pngPath);
[[nodiscard]] std::string AuxiliaryFilePath(const std::string& pngPath);

// The world file's six lines for a map of `cellsPerPixel` grid cells a pixel, or of
// `pixelsPerCell` pixels a cell for a map drawn larger than the grid (one of the two is 1): pixel
// width, two rotations of 0, pixel height (negative), and the centre of the top-left pixel.
[[nodiscard]] std::string WorldFileText(int cellsPerPixel, int pixelsPerCell = 1);
// The GDAL auxiliary file: the coordinate system and the same geotransform.
[[nodiscard]] std::string AuxiliaryFileText(int cellsPerPixel, int pixelsPerCell = 1);
// Both for a map of any view of the frame (a region's), each pixel its share of the view.
[[nodiscard]] std::string WorldFileText(const FrameView& view);
[[nodiscard]] std::string AuxiliaryFileText(const FrameView& view);

// Writes the PNG file at `pngPath` from `png`, with both side files beside it, as one set: a failure
// or a kill leaves the old three files or the new three, never a new map placed by old side files.
// Side files go only beside a regular file (or where none is yet): a device such as /dev/stdout
// raises SideFilesError before anything is written. Otherwise raises FileCreateError naming the
// file that failed.
// Whether an image gets its side files, and the scale they give it.
struct WorldFiles {
    bool wanted { false };
    int cellsPerPixel { 1 };
    int pixelsPerCell { 1 };
    std::optional<FrameView> view {}; // a map of a view: its placement, not the scales above
};

// Adds an image's files to a set for WriteFilesAtomically: its side files when wanted (refused
// with SideFilesError beside anything but a regular file), then the PNG file.
void AddImageFiles(std::vector<FileContent>& files, const std::string& pngPath,
                   const std::function<void(const ByteSink&)>& png, const WorldFiles& world);

void WriteWithWorldFiles(const std::string& pngPath, int cellsPerPixel, const std::function<void(const ByteSink&)>& png,
                         int pixelsPerCell = 1);

} // namespace orvane
