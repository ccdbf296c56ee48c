// PNG decoding on libpng, giving samples as the PNG standard decodes them.
#pragma once

#include "png/png_shared.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// A decoded image. Samples are 8 bits: 16-bit samples keep their high byte, grey of bit depth 1, 2
// or 4 is scaled to 0-255, and indexed pixels hold their palette index. Rows run top to bottom,
// each pixel being Channels() samples; interlaced images come out in their final order.
struct PngImage {
    int width { 0 };
    int height { 0 };
    PngColourType colourType { PngColourType::Truecolour };
    int bitDepth { 8 };
    std::vector<std::uint8_t> samples;
    std::vector<std::array<std::uint8_t, 3>> palette; // PLTE, red, green, blue
    bool hasTransparency { false };                   // a tRNS chunk was present
    std::vector<std::uint8_t> transparency;           // its alpha values, for indexed images

    [[nodiscard]] int Channels() const;
    [[nodiscard]] std::span<const std::uint8_t> Row(int y) const;
};

// The largest width or height the reader decodes. A palette is 256 x 12 and the land mask
// 960 x 970; the bound keeps a hostile header from asking for gigabytes.
constexpr std::uint32_t kMaxPngDimension = 16384;

// Width and height as the header claims them, read without decoding anything else.
struct PngSize {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
};

// Both raise orvane::Error with the reader's own text for data that is not a readable PNG image.
[[nodiscard]] PngImage DecodePng(std::span<const std::uint8_t> bytes);
[[nodiscard]] PngSize ReadPngSize(std::span<const std::uint8_t> bytes);

} // namespace orvane
