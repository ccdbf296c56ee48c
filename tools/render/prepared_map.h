// What both of orvane-render's programs share: the run of a command line, its messages, and the
// map drawn as the options ask, ready to be saved as a map or laid on a page.
#pragma once

#include "core/reporter.h"
#include "map/orvane_map.h"
#include "render_options.h"

#include <memory>
#include <optional>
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

// The engine's messages become the one line the program prints, so they are kept, not shown.
class FirstMessage final : public Reporter {
public:
    void ShowMessage(std::string_view text) override
    {
        if (!message)
            message = std::string(text);
    }
    std::optional<std::string> message;
};

// A map with what it reports to, which lives as long as it does.
struct PreparedMap {
    std::unique_ptr<FirstMessage> messages { std::make_unique<FirstMessage>() };
    std::unique_ptr<OrvaneMap> map;
    MapSettings settings; // as the map was drawn, with the chosen palettes' indices
};

// The grid as `options` ask, read and checked, with `appDir` as the program's folder, where the
// grid is looked for first, and the land mask.
[[nodiscard]] PreparedMap LoadMap(const RenderOptions& options, const std::string& appDir);
// The same map drawn: the palettes chosen (imported first when they are files) and the passes run.
[[nodiscard]] PreparedMap PrepareMap(const RenderOptions& options, const std::string& appDir);

// main() of a program of the command line: parses it, answers --help and --version, prints the
// warnings (where `warns` says it is this program's to print them), runs `render` and turns what it
// raises into one line and an exit status.
int RunRenderCommand(int argc, char** argv, void (*render)(const RenderOptions&),
                     bool (*warns)(const RenderOptions&) = nullptr);

} // namespace orvane
