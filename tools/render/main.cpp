// orvane-render: the map of the Orvane window, from the command line, without a window.
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/file_io.h"
#include "map/place_query.h"
#include "map/scaled_map.h"
#include "map/world_file.h"
#include "page_program.h"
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

// The map of a view (the whole frame at --scale 2 to 8, or a region, or the frame, --width pixels
// wide), written as the other maps are, its world files and shade layer with it. Each is drawn a
// band of rows at a time straight into its encoder, whose pieces compress on the other cores.
void SaveViewMap(const OrvaneMap& map, const MapSettings& settings, const RenderOptions& options, const FrameView& view,
                 const WorldFiles& world)
{
    const ScaledMapOptions drawing {
        .lineWidth = options.borderWidth.value_or(DefaultLineWidth(view.width)),
        .coastline = options.coastline,
        .coastlineColour = options.coastlineColour,
        .countryBorders = options.countryBorders.value_or(false),
        .countryBorderColour = options.countryBorderColour,
        .hillshade = true, // as settings.shading asks, unlike the window's print maps
    };
    const ScaledMapSources sources = ScaledMapSourcesOf(map, settings);
    const auto png = [&](const ByteSink& sink) {
        ParallelPngWriter writer(view.width, view.height, PngColourType::Truecolour, sink);
        (void)DrawMapViewRows(sources, settings, view, drawing,
                              [&writer](int, std::span<const std::uint32_t> row) { writer.WriteRow(row); });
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

// --width: the region asked for, else the region grid's, else the whole frame.
FrameView WidthView(const OrvaneMap& map, const RenderOptions& options)
{
    const FrameRect area = options.region ? options.region->area
        : map.RegionData.IsEmpty()        ? FrameRect::Whole()
                                          : map.RegionData.Area();
    return FrameView::Of(area, *options.width, MapHeightFor(area, *options.width));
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
    const PlaceInfo place = DescribeCell(*prepared.map, *cell);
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
              << '\n'
              << "readout: " << ReadoutText(place) << '\n';
}

void Render(const RenderOptions& options)
{
    if (options.DrawnByPageProgram())
        RunPageProgram(g_arguments);
    if (options.query) {
        PrintPlace(options);
        return;
    }
    const PreparedMap prepared = PrepareMap(options, ExecutableDir());
    const OrvaneMap* map = prepared.map.get();
    const MapSettings& settings = prepared.settings;
    if (options.scale >= kMinPrintScale) {
        SaveViewMap(*map, settings, options, FrameView::AtScale(options.scale),
                    { options.worldFile, 1, options.scale });
        return;
    }
    if (options.width) {
        const FrameView view = WidthView(*map, options);
        SaveViewMap(*map, settings, options, view, { .wanted = options.worldFile, .view = view });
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
    // The page program prints the warnings of the command lines it is handed.
    return RunRenderCommand(argc, argv, Render,
                            [](const RenderOptions& options) { return !options.DrawnByPageProgram(); });
}
