// How many images a TIFF file holds, found from its directories alone. GDAL makes an object of
// every overview, mask and page it finds, and walks them all as soon as anything asks for
// overviews: a file of a hundred thousand empty directories (a few MB) would take it seconds and
// hundreds of MB, so such a file is turned away before GDAL sees it.
#pragma once

#include <cstddef>

namespace orvane::makedata {

// The images of the TIFF or BigTIFF open at `fd`: the directories (IFDs) its chain links, plus the
// SubIFDs its first directory lists, which GDAL reads as overviews too. Counting stops at
// limit + 1, at a directory seen before, and at one the file does not hold whole. 0 when `fd`
// holds no TIFF.
[[nodiscard]] std::size_t CountTiffImages(int fd, std::size_t limit);

} // namespace orvane::makedata
