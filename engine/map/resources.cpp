#include "map/resources.h"

#include "core/error.h"
#include "text/ascii.h"

#include <algorithm>

namespace orvane {
namespace {

} // namespace

std::span<const std::uint8_t> FindResource(std::string_view name)
{
    for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
        if (EqualsIgnoringCase(kEmbeddedResources[i].name, name))
            return kEmbeddedResources[i].data;
    }
    throw ResourceNotFoundError(name);
}

} // namespace orvane
