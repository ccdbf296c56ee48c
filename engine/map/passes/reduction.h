// The reduction of the full-size work image into the shown and saved base image.
#pragma once

#include "image/bitmap.h"

namespace orvane {

// Each pixel of `base` becomes the rounded average, channel by channel, of the 2 x 2 block of
// `work` it covers; a 2 x 2 block of one colour gives that colour exactly.
void ReduceHalf(const Bitmap& work, Bitmap& base);

} // namespace orvane
