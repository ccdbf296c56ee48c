#include "prepared_map.h"

#include "core/error.h"
#include "core/file_io.h"
#include "grid/grid_location.h"
#include "map/print_palettes.h"
#include "map/world_file.h"
#include "png/parallel_png_writer.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

constexpr const char* kName = "orvane-render";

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

void Warn(const RenderOptions& options, const std::string& text)
{
    if (!options.quiet)
        std::cerr << kName << ": warning: " << text << '\n';
}

void Note(const RenderOptions& options, const std::string& text)
{
    if (options.verbose && !options.quiet)
        std::cerr << kName << ": " << text << '\n';
}

namespace {

// The grid the map is drawn from, told where it is not what the map expects.
void CheckGrid(const OrvaneMap& map, GridLoad grid, const RenderOptions& options)
{
    if (grid == GridLoad::kMissing) {
        // A grid named on the command line must be there: unlike the searched one, its absence
        // is a mistake.
        if (!options.grid.empty()) {
            // The reader's own error says why (no such file, no such folder, a folder).
            (void)ReadWholeFile(options.grid, 0);
            throw FileOpenError(options.grid, ENOENT); // it appeared meanwhile
        }
        std::string folders;
        for (const std::string& folder : GridFolders(map.AppDir))
            folders += (folders.empty() ? "" : ", ") + folder;
        Warn(options,
             std::string("no ") + kGridFileName + " in " + folders
                 + ": the map is flat. Build one with: " + kBuildGridCommand);
        return;
    }
    // A named grid of any size but a grid's own has been refused as it was read.
    std::error_code error;
    const auto size = std::filesystem::file_size(map.MapDataFile, error);
    if (!error && size != kGridFileSize && options.grid.empty())
        Warn(options,
             "'" + map.MapDataFile + "' holds " + std::to_string(size) + " bytes, not the "
                 + std::to_string(kGridFileSize) + " of a 960 x 970 grid: "
                 + (size < kGridFileSize ? "the cells past its end are sea level" : "the bytes past them are ignored")
                 + (GridScaleOfSize(size) > 1 ? " (a finer grid is read only when named with --grid)" : ""));
}

// What the engine warns of on the way, printed as this program's warnings.
class WarningPrinter final : public Reporter {
public:
    explicit WarningPrinter(const RenderOptions& options)
        : m_options(options)
    {
    }
    void ShowMessage(std::string_view text) override { Warn(m_options, std::string(text)); }

private:
    const RenderOptions& m_options;
};

// The index of the chosen palette in its list, importing a file first; a colour table's warnings
// are printed and the map is drawn all the same.
int ChoosePalette(OrvaneMap& map, PaletteKind kind, const PaletteChoice& choice, const RenderOptions& options)
{
    if (choice.builtIn == PaletteChoice::kPrint)
        return AppendPrintPalette(map.Palettes(kind), kind);
    if (choice.builtIn == PaletteChoice::kFile) {
        WarningPrinter warnings(options);
        return ImportPaletteFile(map.Palettes(kind), kind, choice.file, &warnings);
    }
    if (choice.builtIn >= map.Palettes(kind).Count())
        throw Failure("built-in palette " + std::to_string(choice.builtIn) + " is missing");
    return choice.builtIn;
}

} // namespace

PreparedMap LoadMap(const RenderOptions& options, const std::string& appDir)
{
    PreparedMap prepared;
    prepared.map = std::make_unique<OrvaneMap>(*prepared.messages);
    OrvaneMap& map = *prepared.map;
    const GridLoad grid = map.FormCreate(appDir, options.grid);
    if (prepared.messages->message)
        throw Failure(*prepared.messages->message);
    CheckGrid(map, grid, options);
    map.LoadLandMask();
    if (map.JapanBitmap.IsEmpty())
        throw Failure("the built-in land mask could not be loaded");
    return prepared;
}

PreparedMap PrepareMap(const RenderOptions& options, const std::string& appDir, bool designed)
{
    PreparedMap prepared = LoadMap(options, appDir);
    OrvaneMap& map = *prepared.map;
    MapSettings& settings = prepared.settings;
    settings = options.settings;
    settings.landPalette = ChoosePalette(map, PaletteKind::kLand, options.landPalette, options);
    settings.seaPalette = ChoosePalette(map, PaletteKind::kSea, options.seaPalette, options);
    if (designed)
        map.CreateMap(settings);
    else
        map.SelectPalettes(settings);
    if (prepared.messages->message)
        throw Failure(*prepared.messages->message);
    return prepared;
}

ScaledMapOptions PrintMapDrawing(const RenderOptions& options, int width)
{
    return {
        .lineWidth =
            options.borderWidth.value_or(width > 0 ? DefaultLineWidth(width) : DefaultBorderWidth(options.scale)),
        .coastline = options.coastline,
        .coastlineColour = options.coastlineColour,
        .countryBorders = options.countryBorders.value_or(false),
        .countryBorderColour = options.countryBorderColour,
        .hillshade = true, // as settings.shading asks, unlike the window's print maps
    };
}

void SavePrintMap(const OrvaneMap& map, const MapSettings& settings, const RenderOptions& options,
                  const std::function<void(const ScaledRowSink&)>& rows)
{
    SaveViewMap(map, settings, options, FrameView::AtScale(options.scale), { options.worldFile, 1, options.scale },
                rows);
}

void SaveViewMap(const OrvaneMap& map, const MapSettings& settings, const RenderOptions& options, const FrameView& view,
                 const WorldFiles& world, const std::function<void(const ScaledRowSink&)>& rows)
{
    const auto png = [&](const ByteSink& sink) {
        ParallelPngWriter writer(view.width, view.height, PngColourType::Truecolour, sink);
        rows([&writer](int, std::span<const std::uint32_t> row) { writer.WriteRow(row); });
        writer.Finish();
    };
    if (options.output == kStandardOutput) {
        WriteToDescriptor(STDOUT_FILENO, kStandardOutput, png);
        if (options.shadeLayer.empty())
            return;
    }
    std::vector<FileContent> files;
    if (!options.shadeLayer.empty())
        AddImageFiles(
            files, options.shadeLayer,
            [&](const ByteSink& sink) {
                ParallelPngWriter writer(view.width, view.height, PngColourType::Grey, sink);
                DrawShadeLayerRows(map, settings.shading, view,
                                   [&writer](int, std::span<const std::uint8_t> row) { writer.WriteRow(row); });
                writer.Finish();
            },
            world);
    if (options.output != kStandardOutput)
        AddImageFiles(files, options.output, png, world);
    WriteFilesAtomically(files);
}

FrameView WidthView(const OrvaneMap& map, const RenderOptions& options)
{
    const FrameRect area = options.region ? options.region->area
        : map.RegionData.IsEmpty()        ? FrameRect::Whole()
                                          : map.RegionData.Area();
    return FrameView::Of(area, *options.width, MapHeightFor(area, *options.width));
}

int RunRenderCommand(int argc, char** argv, void (*render)(const RenderOptions&), bool (*warns)(const RenderOptions&))
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    RenderOptions options;
    try {
        options = ParseRenderOptions(args);
    } catch (const UsageError& error) {
        std::cerr << kName << ": " << OneLine(error.what()) << '\n';
        return kUsageStatus;
    }
    if (options.request != CommandLineRequest::kRun) {
        std::cout << (options.request == CommandLineRequest::kHelp ? RenderUsage() : RenderVersion() + "\n");
        return 0;
    }
    if (!warns || warns(options))
        for (const std::string& warning : options.warnings)
            Warn(options, warning);
    try {
        render(options);
    } catch (const UsageError& error) {
        std::cerr << kName << ": " << OneLine(error.what()) << '\n';
        return kUsageStatus;
    } catch (const std::exception& error) {
        std::cerr << kName << ": " << OneLine(error.what()) << '\n';
        return 1;
    }
    return 0;
}

} // namespace orvane
