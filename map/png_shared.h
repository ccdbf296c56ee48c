// What the PNG reader and writer share: the signature and the colour types (PNG standard 5.2, 11.2.2).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace orvane {

inline constexpr std::array<std::uint8_t, 8> kPngSignature = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

enum class PngColourType : std::uint8_t {
    Grey = 0,
    Truecolour = 2,
    Indexed = 3,
    GreyAlpha = 4,
    TruecolourAlpha = 6,
};

// The colour type a header byte names, or nothing for a byte that names none.
[[nodiscard]] constexpr std::optional<PngColourType> PngColourTypeFrom(std::uint8_t value)
{
    switch (value) {
    case 0: return PngColourType::Grey;
    case 2: return PngColourType::Truecolour;
    case 3: return PngColourType::Indexed;
    case 4: return PngColourType::GreyAlpha;
    case 6: return PngColourType::TruecolourAlpha;
    default: return std::nullopt;
    }
}

} // namespace orvane
