// The command line of orvane-render.
#pragma once

#include "map_settings.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane {

// A built-in palette by its position in the list, or a PNG file to import.
struct PaletteChoice {
    int builtIn { 0 };
    std::string file;
};

struct RenderOptions {
    std::string output { "UserMap.png" };
    std::string grid; // empty: JapanMap.dat beside the executable
    MapSettings settings;
    PaletteChoice landPalette;
    PaletteChoice seaPalette;
    bool fullSize { false };
    bool help { false };
};

// A command line that cannot be used; what() is one line for stderr.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[nodiscard]] RenderOptions ParseRenderOptions(std::span<const std::string_view> args);
[[nodiscard]] std::string RenderUsage();

} // namespace orvane
