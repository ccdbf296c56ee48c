// The map beyond its designed sizes, drawn for a view of its frame (grid/frame_view.h): the maps at
// print size are the full-size map's extent at K pixels a grid cell (K = 2 to 8), so pixel (x, y)
// covers cells x/K..(x+1)/K by y/K..(y+1)/K; a page's map is the frame at the page's own pixels.
// The land outlines (land_polygons.h) decide land, sea and lakes, each pixel blended by the share
// of it each class covers; heights come from the grid (grid/scaled_heights.h); the prefecture
// borders, the coast and the borders between countries are drawn as smooth lines rather than
// dots (map/map_lines.h).
#pragma once

#include "grid/elevation_grid.h"
#include "grid/fine_grid.h"
#include "grid/frame_view.h"
#include "grid/region_grid.h"
#include "grid/scaled_heights.h"
#include "image/bitmap.h"
#include "map/height_palette.h"
#include "map/land_polygons.h"
#include "map/map_lines.h"
#include "map/map_settings.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace orvane {

class OrvaneMap;

constexpr int kMinPrintScale = 2;

// What a map at print size is drawn from, beside its settings.
struct ScaledMapSources {
    const ElevationGrid* heights { nullptr };
    const Bitmap* landPalette { nullptr }; // read for gradient land only
    const Bitmap* seaPalette { nullptr };  // read for gradient sea only
    std::span<const LandRing> land;
    std::span<const std::uint8_t> borderList;    // read with settings.borders only
    const FineGrid* fineHeights { nullptr };     // when given, heights come from it, not `heights`
    std::span<const LandRing> lakes {};          // water inside the land; none: lakes are land
    std::span<const Polyline> countryBorders {}; // read with options.countryBorders only
    // Print palettes' own heights (map/height_palette.h), read instead of the palettes' entries
    // where given.
    const HeightPalette* landHeights { nullptr };
    const HeightPalette* seaHeights { nullptr };
    const RegionGrid* regionHeights { nullptr }; // when given, heights within its area come from it
};

// The grids a map's heights come from, finest first (grid/scaled_heights.h): the region grid,
// then the finer grid or the 960 x 970 one.
[[nodiscard]] std::vector<GridCells> HeightLayers(const ScaledMapSources& sources);

// What a map whose palettes CreateMap has selected is drawn from, with the built-in outlines,
// border lists and the lakes installed beside the program (map/lakes.h).
[[nodiscard]] ScaledMapSources ScaledMapSourcesOf(const OrvaneMap& map, const MapSettings& settings);

// The border width a map at `scale` gets unless told otherwise: half a grid cell.
[[nodiscard]] constexpr double DefaultBorderWidth(int scale) { return 0.5 * scale; }
// The same for a map of any view `width` pixels wide: as a map of the whole frame that wide.
[[nodiscard]] constexpr double DefaultLineWidth(int width) { return 0.5 * width / kGridWidth; }

// The coastline's colour unless told otherwise: a dark grey that reads on land and sea alike.
constexpr TColor kDefaultCoastlineColour = 0x404040;
// The borders between countries unless told otherwise: a dark purple, apart from the prefecture
// borders' and the coast's colours (a TColor: 0xBBGGRR).
constexpr TColor kDefaultCountryBorderColour = 0x6E2A8C;

// What a map at print size can draw beyond the settings it shares with the full-size map.
struct ScaledMapOptions {
    double lineWidth { DefaultBorderWidth(kMinPrintScale) }; // the borders' and the coastline's, in pixels
    bool coastline { false };
    TColor coastlineColour { kDefaultCoastlineColour };
    bool countryBorders { false }; // the borders between countries, over the coastline
    TColor countryBorderColour { kDefaultCountryBorderColour };
    // The coastline and the borders drawn into the pixels, as asked; off, none of them are (a page
    // in PDF draws them as paths over the map).
    bool lines { true };
    // Shade the relief by settings.shading when it is enabled. Left off, the map is unshaded
    // whatever the settings say, as the window's print maps are.
    bool hillshade { false };
    // Threads that draw bands of rows at once; 0: one a processor. The map is the same with any.
    unsigned threads { 0 };
};

// The map of 960 scale x 970 scale pixels, fourth bytes 0:
// - single-colour land: the Japan and foreign colours, each by its share, over the sea;
// - gradient land: both by height from the land palette (16 m an entry; below 0 m the first), or
//   by its own heights for a print palette;
// - single-colour sea: the sea colour; gradient sea: by depth from the sea palette (32 m an entry;
//   at or above 0 m the first, the shallowest; from 8192 m down black), or by its own depths;
// - lakes, where the sources have them, in the sea's colour, or the shallowest sea entry;
// - the relief shaded, when asked, as the full-size map is (map/passes/relief_shading.h: its
//   ScaledShading), on the heights at this scale and the ground distances of its pixels;
// - the coastline, when asked: the outlines as lines `lineWidth` pixels wide, less the stretches
//   that close an outline beyond the map's edge;
// - the borders between countries, when asked, over the coastline, likewise;
// - borders, when asked, over those: the border list's polylines, likewise.
// Raises the border list's conversion errors. `progress`, when given, is told the share drawn so
// far (0 to 1) before each band of rows and once at the end; when it answers false the drawing
// stops and the result is an empty bitmap.
[[nodiscard]] Bitmap DrawScaledMap(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                                   const ScaledMapOptions& options, const std::function<bool(double)>& progress = {});
// The same from a map whose palettes CreateMap has selected, with the built-in outlines and
// border list.
[[nodiscard]] Bitmap DrawScaledMap(const OrvaneMap& map, const MapSettings& settings, int scale,
                                   const ScaledMapOptions& options, const std::function<bool(double)>& progress = {});
// The same map a row at a time, top to bottom, drawn a band of rows at a time so that no whole image
// is held: for maps written straight to a file. False when `progress` stopped the drawing.
using ScaledRowSink = std::function<void(int y, std::span<const std::uint32_t> pixels)>;
// The map of any view of the frame, a row at a time: the drawing every other one here is made of.
// The view's pixels are drawn as the map at print size draws its own, the lines `lineWidth` pixels
// of the view wide; rows of bands are drawn on every core (`options.threads`) and handed to `sink`
// in order.
bool DrawMapViewRows(const ScaledMapSources& sources, const MapSettings& settings, const FrameView& view,
                     const ScaledMapOptions& options, const ScaledRowSink& sink,
                     const std::function<bool(double)>& progress = {});
[[nodiscard]] Bitmap DrawMapView(const ScaledMapSources& sources, const MapSettings& settings, const FrameView& view,
                                 const ScaledMapOptions& options, const std::function<bool(double)>& progress = {});
bool DrawScaledMapRows(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                       const ScaledMapOptions& options, const ScaledRowSink& sink,
                       const std::function<bool(double)>& progress = {});
bool DrawScaledMapRows(const OrvaneMap& map, const MapSettings& settings, int scale, const ScaledMapOptions& options,
                       const ScaledRowSink& sink, const std::function<bool(double)>& progress = {});
// The shade alone at print size, a row at a time, top to bottom: the values gdaldem hillshade
// writes (1 to 255) for `shading`'s sun and method on the heights at this scale, as the map is
// shaded (the strength does not enter).
using ScaledLayerSink = std::function<void(int y, std::span<const std::uint8_t> values)>;
void DrawScaledShadeLayerRows(const ScaledMapSources& sources, const ReliefShading& shading, int scale,
                              const ScaledLayerSink& sink);
void DrawScaledShadeLayerRows(const OrvaneMap& map, const ReliefShading& shading, int scale,
                              const ScaledLayerSink& sink);
// The same for any view of the frame.
void DrawShadeLayerRows(const ScaledMapSources& sources, const ReliefShading& shading, const FrameView& view,
                        const ScaledLayerSink& sink);
void DrawShadeLayerRows(const OrvaneMap& map, const ReliefShading& shading, const FrameView& view,
                        const ScaledLayerSink& sink);
// Both with nothing beyond the settings: borders `borderWidth` wide, no coastline, unshaded.
[[nodiscard]] Bitmap DrawScaledMap(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                                   double borderWidth, const std::function<bool(double)>& progress = {});
[[nodiscard]] Bitmap DrawScaledMap(const OrvaneMap& map, const MapSettings& settings, int scale, double borderWidth,
                                   const std::function<bool(double)>& progress = {});

} // namespace orvane
