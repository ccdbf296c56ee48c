// Data files compiled into the program (resources/), looked up by name without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvane {

struct EmbeddedResource {
    const char* name;
    std::span<const unsigned char> data;
};

extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

// An embedded PNG image decoded when the program was built (tools/decode_resources), as
// LoadPngResource would decode it: 8-bit indices or 32-bit pixels, row by row.
struct DecodedResource {
    const char* name;
    int width;
    int height;
    std::span<const std::uint8_t> indices; // 8-bit images
    std::span<const std::uint32_t> pixels; // 32-bit images
};

extern const DecodedResource kDecodedResources[];
extern const std::size_t kDecodedResourceCount;

// The prefecture border list's resource.
inline constexpr const char* kBorderListResource = "Kenkyo";

// Raises "%s リソースが見つかりません" when no resource has that name.
[[nodiscard]] std::span<const std::uint8_t> FindResource(std::string_view name);
// The decoded image of that name, or null where there is none.
[[nodiscard]] const DecodedResource* FindDecodedResource(std::string_view name);

} // namespace orvane
