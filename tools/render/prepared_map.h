// What both of orvane-render's programs share: the run of a command line, its messages, and the
// map drawn as the options ask, ready to be saved as a map or laid on a page.
#pragma once

#include "map/orvane_map.h"
#include "render_options.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace orvane {

// orvane-render's folder, as it hands a page to its page program, which looks for the grid there.
inline constexpr const char* kRenderFolderVariable = "ORVANE_RENDER_FOLDER";

// A failure worth one line on standard error and exit status 1.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void Warn(const RenderOptions& options, const std::string& text);

// The map as `options` ask, with `appDir` as the program's folder, where the grid is looked for
// first: the grid read and checked, the land mask loaded, the palettes chosen
// (imported first when they are files) and the passes run with `settings`, which receives the
// chosen palettes' indices.
[[nodiscard]] std::unique_ptr<OrvaneMap> PrepareMap(const RenderOptions& options, const std::string& appDir,
                                                  MapSettings& settings);

// main() of a program of the command line: parses it, answers --help and --version, prints the
// warnings, runs `render` and turns what it raises into one line and an exit status.
int RunRenderCommand(int argc, char** argv, void (*render)(const RenderOptions&));

} // namespace orvane
