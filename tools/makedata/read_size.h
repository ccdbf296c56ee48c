// How much of the input a run reads, and the limit it is held to.
#pragma once

#include "makedata.h"

#include <gdal.h>

#include <string>

namespace orvane::makedata {

// What the warp will read: the window of the input under the map, from each of the sources
// combined for a pixel.
struct ReadSize {
    double columns = 0, rows = 0;
    int sources = 1;
    double share = 1; // of the window that holds data: GSI's meshes cover only their own
    [[nodiscard]] double Window() const { return columns * rows; }
    [[nodiscard]] double Total() const { return Window() * sources * share; }
};

// How many sources band `band` of a VRT combines for each of its pixels: all of them for a
// derived band (a pixel function), which reads every source over the whole window it is asked
// for; one for any other band, whose sources lie side by side.
[[nodiscard]] int SourcesPerPixel(GDALDatasetH src, int band);

// The window of `pixels` (the input or its overview) under the target, found from cell corners on
// its lattice; `transformer` takes the lattice's pixels to its pixels.
[[nodiscard]] ReadSize EstimateRead(GDALDatasetH pixels, void* transformer, int sources, const TargetGrid& target);

// Refuses, before any reading, what would take minutes or gigabytes (kMaxSourcePixels).
void CheckReadSize(const ReadSize& read, const std::string& method, const Options& options);

// What the warp reads, for messages: "about 2119 million of its pixels lie under the map
// (47145 x 44942)", with the sources when a VRT combines several.
[[nodiscard]] std::string Describe(const ReadSize& read);

// What the user can do about an input too large to read.
[[nodiscard]] std::string ShrinkAdvice(const ReadSize& read);

} // namespace orvane::makedata
