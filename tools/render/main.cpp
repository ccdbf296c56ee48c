// orvane-render: the map of the Orvane window, from the command line, without a window.
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/file_io.h"
#include "labels/prefecture_lookup.h"
#include "map/place_query.h"
#include "map/scaled_map.h"
#include "map/world_file.h"
#include "png/parallel_png_writer.h"
#include "prepared_map.h"

#include <cerrno>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

using namespace orvane;

char** g_arguments = nullptr;

// Pages are drawn with Qt's painting, which this program does not load for a map: it hands a
// command line with --paper to the page program, beside it in a build folder, in the program's
// library folder once installed.
[[noreturn]] void RunPageProgram()
{
    const std::filesystem::path here(ExecutableDir());
    // The page program looks for the grid where this program would.
    ::setenv(kRenderFolderVariable, here.c_str(), 1);
    for (const std::filesystem::path& program :
         { here / "orvane-render-page", here / ".." / "lib" / "orvane" / "orvane-render-page" }) {
        ::execv(program.c_str(), g_arguments);
        if (errno != ENOENT)
            throw FileOpenError(program.string(), errno);
    }
    throw Failure("pages need the program orvane-render-page, which is not installed beside this one");
}

// The map at --scale 2 to 8, written as the other maps are, its world files and shade layer with
// it. Each is drawn a band of rows at a time straight into its encoder, whose pieces compress on
// the other cores.
void SavePrintMap(const OrvaneMap& map, const MapSettings& settings, const RenderOptions& options)
{
    const int scale = options.scale;
    const ScaledMapOptions drawing {
        .lineWidth = options.borderWidth.value_or(DefaultBorderWidth(scale)),
        .coastline = options.coastline,
        .coastlineColour = options.coastlineColour,
        .hillshade = true, // as settings.shading asks, unlike the window's print maps
    };
    const auto png = [&](const ByteSink& sink) {
        ParallelPngWriter writer(kWorkWidth * scale, kWorkHeight * scale, PngColourType::Truecolour, sink);
        (void)DrawScaledMapRows(map, settings, scale, drawing,
                                [&writer](int, std::span<const std::uint32_t> row) { writer.WriteRow(row); });
        writer.Finish();
    };
    if (options.output == kStandardOutput) {
        WriteToDescriptor(STDOUT_FILENO, kStandardOutput, png);
        if (options.shadeLayer.empty())
            return;
    }
    const WorldFiles world { options.worldFile, 1, scale };
    std::vector<FileContent> files;
    if (!options.shadeLayer.empty())
        AddImageFiles(
            files, options.shadeLayer,
            [&](const ByteSink& sink) {
                ParallelPngWriter writer(kWorkWidth * scale, kWorkHeight * scale, PngColourType::Grey, sink);
                DrawScaledShadeLayerRows(map, settings.shading, scale,
                                         [&writer](int, std::span<const std::uint8_t> row) { writer.WriteRow(row); });
                writer.Finish();
            },
            world);
    if (options.output != kStandardOutput)
        AddImageFiles(files, options.output, png, world);
    WriteFilesAtomically(files);
}

// --query: the cell of a longitude and latitude and what the map holds there, one item a line, as
// the window's band reads it under the pointer.
void PrintPlace(const RenderOptions& options)
{
    const projection::LonLat point = *options.query;
    const auto cell = CellOfLonLat(point.lon, point.lat);
    if (!cell) {
        const projection::LonLat northWest = projection::LonLatAt(0, 0);
        const projection::LonLat southEast = projection::LonLatAt(kGridWidth, kGridHeight);
        std::ostringstream range;
        range << std::fixed << std::setprecision(2) << northWest.lon << " to " << southEast.lon << " E, "
              << southEast.lat << " to " << northWest.lat << " N";
        throw Failure("the point lies outside the map, which spans " + range.str());
    }
    const PreparedMap prepared = LoadMap(options, ExecutableDir());
    PlaceInfo place = DescribeCell(*prepared.map, *cell);
    NamePrefecture(place, point); // of the point asked, which may lie in another than the cell's centre
    std::cout << std::fixed << std::setprecision(5) << "cell: " << place.cell.x << ' ' << place.cell.y << '\n'
              << "centre: " << place.centre.lon << ' ' << place.centre.lat << '\n';
    if (place.height)
        std::cout << "height: " << *place.height << '\n';
    else
        std::cout << "height: none (no grid)\n";
    std::cout << "class: "
              << (place.placeClass == PlaceClass::kSea         ? "sea"
                      : place.placeClass == PlaceClass::kJapan ? "Japan"
                                                               : "foreign")
              << '\n';
    if (!place.prefecture.empty())
        std::cout << "prefecture: " << place.prefecture << '\n';
    std::cout << "readout: " << ReadoutText(place) << '\n';
}

void Render(const RenderOptions& options)
{
    if (options.page)
        RunPageProgram();
    if (options.query) {
        PrintPlace(options);
        return;
    }
    const PreparedMap prepared = PrepareMap(options, ExecutableDir());
    const OrvaneMap* map = prepared.map.get();
    const MapSettings& settings = prepared.settings;
    if (options.scale >= kMinPrintScale) {
        SavePrintMap(*map, settings, options);
        return;
    }
    const MapSize size = options.fullSize ? MapSize::kFullSize : MapSize::kShown;
    const bool toStandardOutput = options.output == kStandardOutput;
    if (toStandardOutput)
        WriteToDescriptor(STDOUT_FILENO, kStandardOutput, [&](const ByteSink& sink) { map->EncodeMap(size, sink); });
    if (!options.shadeLayer.empty())
        map->SaveMapWithShadeLayer(toStandardOutput ? std::string() : options.output, options.shadeLayer, size,
                                   settings.shading, options.worldFile);
    else if (!toStandardOutput)
        map->SaveMap(options.output, size, options.worldFile);
}

} // namespace

int main(int argc, char** argv)
{
    g_arguments = argv;
    return RunRenderCommand(argc, argv, Render);
}
