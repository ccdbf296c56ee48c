// The prefecture border overlay: a list of points, each projected and set as one pixel.
#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace orvane {

struct PixelPosition {
    std::int32_t x;
    std::int32_t y;
};

// Cuts the first comma-separated field off `line`: the field is the text before the comma,
// untouched; the line keeps the text after it, trimmed of characters at or below U+0020.
void CutField(std::string_view& line, std::string_view& field);

// Splits a border list into its points, "flag,latitude,longitude" a line (flag 0 starts a
// polyline), handing each point's three fields on as CutField cuts them, in order; the reader of
// the numbers raises their conversion errors, which end the list there.
using BorderPointFields =
    std::function<void(std::string_view flag, std::string_view latitude, std::string_view longitude)>;
void ReadBorderList(std::span<const std::uint8_t> listBytes, const BorderPointFields& point);

// Mercator projection centred on 135.6 E 35.6 N. X is stored before Y is computed; when a value
// cannot be computed or does not fit 64 bits, the position keeps what it had from then on.
void GeoToPixel(std::int32_t width, std::int32_t height, PixelPosition& position, float longitude, float latitude);

// Sets each dot that lies in `image` to `rgb`.
void DrawDots(Bitmap& image, std::span<const PixelPosition> dots, std::uint32_t rgb);

// Dots every point of a border list (lines of "flag,latitude,longitude") onto a 960 x 970
// image in the colour `rgb`, and returns their pixels. Conversion errors end the list there and go
// to the caller, after the points before the faulty line are drawn.
std::vector<PixelPosition> DrawBorderList(Bitmap& image, std::span<const std::uint8_t> listBytes, std::uint32_t rgb);

} // namespace orvane
