// The engine's images as Qt images.
#pragma once

#include "image/bitmap.h"

#include <QImage>

// A copy of a 32-bit bitmap as an opaque RGB32 image: the engine's fourth byte never reaches the
// screen. An 8-bit or empty bitmap gives a null image.
[[nodiscard]] QImage ToQImage(const orvane::Bitmap& bitmap);

// The program's icon, a truecolour-with-alpha PNG in the Qt resources at `resource`, decoded by
// the engine's PNG reader: Qt's own image reading first scans its image-format plug-ins, which
// costs a start-up some milliseconds. A null image when the resource is missing or not such a PNG.
[[nodiscard]] QImage DecodeIcon(const QString& resource);
