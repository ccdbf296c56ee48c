// What the PNG reader and writer share: the signature, the chunks' CRC and the colour types (PNG
// standard 5.2, 5.3, 11.2.2).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <zlib.h>

namespace orvane {

inline constexpr std::array<std::uint8_t, 8> kPngSignature = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

// Whether `bytes` start with the PNG signature.
[[nodiscard]] inline bool HasPngSignature(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= kPngSignature.size() && std::ranges::equal(bytes.first(kPngSignature.size()), kPngSignature);
}

// The CRC-32 of the PNG standard (annex D) over `bytes`.
[[nodiscard]] inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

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
