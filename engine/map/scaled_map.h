// Maps at print size: the full-size map's extent drawn at K pixels a grid cell (K = 2 to 8), so
// pixel (x, y) covers cells x/K..(x+1)/K by y/K..(y+1)/K. The land outlines (land_polygons.h)
// decide land and sea, each pixel blended by the share of it each class covers; heights come
// from the grid by bilinear interpolation between cell centres; the prefecture borders are drawn
// as smooth lines rather than dots.
#pragma once

#include "grid/elevation_grid.h"
#include "grid/fine_grid.h"
#include "grid/scaled_heights.h"
#include "image/bitmap.h"
#include "map/land_polygons.h"
#include "map/map_settings.h"

#include <cstdint>
#include <functional>
#include <span>

namespace orvane {

class OrvaneMap;

constexpr int kMinPrintScale = 2;

// What a map at print size is drawn from, beside its settings.
struct ScaledMapSources {
    const ElevationGrid* heights { nullptr };
    const Bitmap* landPalette { nullptr }; // read for gradient land only
    const Bitmap* seaPalette { nullptr };  // read for gradient sea only
    std::span<const LandRing> land;
    std::span<const std::uint8_t> borderList; // read with settings.borders only
    const FineGrid* fineHeights { nullptr };  // when given, heights come from it, not `heights`
};

// What a map whose palettes CreateMap has selected is drawn from, with the built-in outlines and
// border list.
[[nodiscard]] ScaledMapSources ScaledMapSourcesOf(const OrvaneMap& map, const MapSettings& settings);

// The border width a map at `scale` gets unless told otherwise: half a grid cell.
[[nodiscard]] constexpr double DefaultBorderWidth(int scale) { return 0.5 * scale; }

// The coastline's colour unless told otherwise: a dark grey that reads on land and sea alike.
constexpr TColor kDefaultCoastlineColour = 0x404040;

// What a map at print size can draw beyond the settings it shares with the full-size map.
struct ScaledMapOptions {
    double lineWidth { DefaultBorderWidth(kMinPrintScale) }; // the borders' and the coastline's, in pixels
    bool coastline { false };
    TColor coastlineColour { kDefaultCoastlineColour };
    // Shade the relief by settings.shading when it is enabled. Left off, the map is unshaded
    // whatever the settings say, as the window's print maps are.
    bool hillshade { false };
    // Threads that draw bands of rows at once; 0: one a processor. The map is the same with any.
    unsigned threads { 0 };
};

// The map of 960 scale x 970 scale pixels, fourth bytes 0:
// - single-colour land: the Japan and foreign colours, each by its share, over the sea;
// - gradient land: both by height from the land palette (16 m an entry; below 0 m the first);
// - single-colour sea: the sea colour; gradient sea: by depth from the sea palette (32 m an entry;
//   at or above 0 m the first, the shallowest; from 8192 m down black);
// - the relief shaded, when asked, as the full-size map is (map/passes/relief_shading.h: its
//   ScaledShading), on the heights at this scale and the ground distances of its pixels;
// - the coastline, when asked: the outlines as lines `lineWidth` pixels wide, less the stretches
//   that close an outline beyond the map's edge;
// - borders, when asked, over the coastline: the border list's polylines, likewise.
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
// Both with nothing beyond the settings: borders `borderWidth` wide, no coastline, unshaded.
[[nodiscard]] Bitmap DrawScaledMap(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                                   double borderWidth, const std::function<bool(double)>& progress = {});
[[nodiscard]] Bitmap DrawScaledMap(const OrvaneMap& map, const MapSettings& settings, int scale, double borderWidth,
                                   const std::function<bool(double)>& progress = {});

} // namespace orvane
