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

// The prefecture border list's resource.
inline constexpr const char* kBorderListResource = "Kenkyo";

// Raises "%s リソースが見つかりません" when no resource has that name.
[[nodiscard]] std::span<const std::uint8_t> FindResource(std::string_view name);

} // namespace orvane
