// What both of orvane-render's programs share: the run of a command line, its messages, and the
// map drawn as the options ask, ready to be saved as a map or laid on a page.
#pragma once

#include "core/reporter.h"
#include "map/orvane_map.h"
#include "map/scaled_map.h"
#include "map/world_file.h"
#include "render_options.h"

#include <functional>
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
// A note of what was done, printed with --verbose only.
void Note(const RenderOptions& options, const std::string& text);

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
// The same map with the palettes chosen (imported first when they are files) and, where `designed`
// is true, the passes run: only the shown and the full-size map are those images.
[[nodiscard]] PreparedMap PrepareMap(const RenderOptions& options, const std::string& appDir, bool designed = true);

// How the map at --scale 2 to 8 (or a map `width` pixels wide, of --width) is drawn beyond its
// settings: borders and coastline as the options ask, shaded as the settings ask (unlike the
// window's print maps).
[[nodiscard]] ScaledMapOptions PrintMapDrawing(const RenderOptions& options, int width = 0);
// Writes the map at --scale 2 to 8 as the other maps are written, its world files and shade layer
// with it: `rows` hands its rows, top to bottom, to the sink it is given, and no whole image is
// held here.
void SavePrintMap(const OrvaneMap& map, const MapSettings& settings, const RenderOptions& options,
                  const std::function<void(const ScaledRowSink&)>& rows);
// The same for the map of any view: the whole frame at --scale, a region or the frame --width
// pixels wide, placed by `world`.
void SaveViewMap(const OrvaneMap& map, const MapSettings& settings, const RenderOptions& options, const FrameView& view,
                 const WorldFiles& world, const std::function<void(const ScaledRowSink&)>& rows);
// The view --width draws: the region asked for, else the region grid's, else the whole frame.
[[nodiscard]] FrameView WidthView(const OrvaneMap& map, const RenderOptions& options);

// main() of a program of the command line: parses it, answers --help and --version, prints the
// warnings (where `warns` says it is this program's to print them), runs `render` and turns what it
// raises into one line and an exit status.
int RunRenderCommand(int argc, char** argv, void (*render)(const RenderOptions&),
                     bool (*warns)(const RenderOptions&) = nullptr);

} // namespace orvane
