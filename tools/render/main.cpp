// orvane-render: the map of the Orvane window, from the command line, without a window.
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/file_io.h"
#include "labels/prefecture_lookup.h"
#include "map/place_query.h"
#include "map/scaled_map.h"
#include "map/world_file.h"
#include "page_program.h"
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
    if (options.DrawnByPageProgram())
        RunPageProgram(g_arguments);
    if (options.query) {
        PrintPlace(options);
        return;
    }
    const bool atPrintSize = options.scale >= kMinPrintScale || options.width;
    const PreparedMap prepared = PrepareMap(options, ExecutableDir(), !atPrintSize);
    const OrvaneMap* map = prepared.map.get();
    const MapSettings& settings = prepared.settings;
    if (options.scale >= kMinPrintScale) {
        // Each band of rows is drawn straight into the encoder, whose pieces compress on the other
        // cores.
        SavePrintMap(*map, settings, options, [&](const ScaledRowSink& sink) {
            (void)DrawScaledMapRows(*map, settings, options.scale, PrintMapDrawing(options), sink);
        });
        return;
    }
    if (options.width) {
        const FrameView view = WidthView(*map, options);
        SaveViewMap(*map, settings, options, view, { .wanted = options.worldFile, .view = view },
                    [&](const ScaledRowSink& sink) {
                        (void)DrawMapViewRows(ScaledMapSourcesOf(*map, settings), settings, view,
                                              PrintMapDrawing(options, view.width), sink);
                    });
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
