#include "map/resources.h"

#include "core/error.h"
#include "text/ascii.h"

#include <algorithm>

namespace orvane {

std::span<const std::uint8_t> FindResource(std::string_view name)
{
    for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
        if (EqualsIgnoringCase(kEmbeddedResources[i].name, name))
            return kEmbeddedResources[i].data;
    }
    throw ResourceNotFoundError(name);
}

const DecodedResource* FindDecodedResource(std::string_view name)
{
    for (std::size_t i = 0; i < kDecodedResourceCount; ++i)
        if (EqualsIgnoringCase(kDecodedResources[i].name, name))
            return &kDecodedResources[i];
    return nullptr;
}

} // namespace orvane
