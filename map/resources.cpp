#include "resources.h"

#include "error.h"

#include <algorithm>

namespace orvane {
namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::span<const std::uint8_t> FindResource(std::string_view name)
{
    for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
        if (EqualIgnoringCase(kEmbeddedResources[i].name, name))
            return kEmbeddedResources[i].data;
    }
    throw ResourceNotFoundError(name);
}

} // namespace orvane
