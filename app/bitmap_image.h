// The engine's 32-bit bitmaps as Qt images.
#pragma once

#include <bitmap.h>

#include <QImage>

// A copy of a 32-bit bitmap as an opaque RGB32 image: the engine's fourth byte never reaches the
// screen. An 8-bit or empty bitmap gives a null image.
[[nodiscard]] QImage ToQImage(const orvane::Bitmap& bitmap);
