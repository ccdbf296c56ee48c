// PNG images as the engine's bitmaps, by the program's long-standing conversions: what palettes,
// the land mask and imported palette images are made of.
#pragma once

#include "image/bitmap.h"
#include "png/png_reader.h"

namespace orvane {

// Any decoded PNG image as a 32-bit bitmap of the same size: colours with an alpha channel are
// composited over black and keep the alpha in the fourth byte; indexed images made partly
// transparent by tRNS are composited over black with a fourth byte of 0; all other images keep
// their colours with a fourth byte of 0.
[[nodiscard]] Bitmap ConvertPaletteImage(const PngImage& image);

// An 8-bit indexed image without tRNS as an 8-bit bitmap of its palette indices (the land mask);
// anything else as ConvertPaletteImage makes it.
[[nodiscard]] Bitmap BitmapOfPng(const PngImage& image);

} // namespace orvane
