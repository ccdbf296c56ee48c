// orvane-render: the map of the Orvane window, from the command line, without a window.
#include "atomic_file.h"
#include "error.h"
#include "file_io.h"
#include "orvane_map.h"
#include "png_writer.h"
#include "render_options.h"

#include <cerrno>
#include <iostream>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace orvane;

// The engine's messages become the one line this program prints, so they are kept, not shown.
class FirstMessage final : public Reporter {
public:
    void ShowMessage(std::string_view text) override
    {
        if (!message)
            message = std::string(text);
    }
    std::optional<std::string> message;
};

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why there is no file at `path`, in the words of the error open() would have given.
int MissingFileReason(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 ? errno : EISDIR;
}

// The index of the chosen palette in its list, importing a file first.
int ChoosePalette(OrvaneMap& map, PaletteKind kind, const PaletteChoice& choice)
{
    if (choice.builtIn < 0)
        return map.ImportPalette(kind, choice.file);
    const PaletteList& list = kind == PaletteKind::kLand ? map.LandPalettes : map.SeaPalettes;
    if (choice.builtIn >= list.Count())
        throw Failure("built-in palette " + std::to_string(choice.builtIn) + " is missing");
    return choice.builtIn;
}

void Render(const RenderOptions& options)
{
    FirstMessage reporter;
    auto map = std::make_unique<OrvaneMap>(reporter);
    const GridLoad grid = map->FormCreate(ExecutableDir(), options.grid);
    if (reporter.message)
        throw Failure(*reporter.message);
    // A grid named on the command line must be there: unlike the one beside the program, its
    // absence is a mistake.
    if (grid == GridLoad::kMissing && !options.grid.empty())
        throw FileOpenError(options.grid, MissingFileReason(options.grid));
    if (map->JapanBitmap.IsEmpty())
        throw Failure("the built-in land mask could not be loaded");

    MapSettings settings = options.settings;
    settings.landPalette = ChoosePalette(*map, PaletteKind::kLand, options.landPalette);
    settings.seaPalette = ChoosePalette(*map, PaletteKind::kSea, options.seaPalette);
    map->CreateMap(settings);
    if (reporter.message)
        throw Failure(*reporter.message);

    const Bitmap& image = options.fullSize ? map->WorkBitmap : map->BaseBitmap;
    WriteFileAtomically(options.output, [&](const ByteSink& sink) { EncodePng(image, sink); });
}

// One line, whatever the message holds.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    RenderOptions options;
    try {
        options = ParseRenderOptions(args);
    } catch (const UsageError& error) {
        std::cerr << "orvane-render: " << OneLine(error.what()) << '\n';
        return 2;
    }
    if (options.help) {
        std::cout << RenderUsage();
        return 0;
    }
    try {
        Render(options);
    } catch (const std::exception& error) {
        std::cerr << "orvane-render: " << OneLine(error.what()) << '\n';
        return 1;
    }
    return 0;
}
