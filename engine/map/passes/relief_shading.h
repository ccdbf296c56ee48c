// Shaded relief: the map darkened and lightened by the slope of the terrain and the sea floor
// under a low sun, as gdaldem hillshade and GMT's grdimage -I shade their maps.
#pragma once

#include "image/bitmap.h"
#include "grid/elevation_grid.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// gdaldem hillshade's four ways of lighting a slope: its default, -multidirectional (four suns at
// 225, 270, 315 and 360 degrees, each weighted by how squarely the slope faces it; the azimuth is
// not used), -combined (the standard light darkened by the slope itself) and -igor (shadows only,
// by slope and by how far the slope turns from the sun).
enum class HillshadeMethod : std::uint8_t { kStandard, kMultidirectional, kCombined, kIgor };

// The method's name on the command line ("standard", "multidirectional", "combined", "igor").
[[nodiscard]] std::string_view HillshadeMethodName(HillshadeMethod method);
[[nodiscard]] std::optional<HillshadeMethod> HillshadeMethodNamed(std::string_view name);

struct ReliefShading {
    bool enabled { false };
    double strength { 0.6 };      // 0 leaves the colours, 1 shades fully
    double sunAzimuth { 315.0 };  // degrees clockwise from north
    double sunAltitude { 45.0 };  // degrees above the horizon
    double exaggeration { 5.0 };  // heights are multiplied by this for the slopes
    HillshadeMethod method { HillshadeMethod::kStandard };
};

// Shades every pixel of the 960 x 970 work image by the slope of its cell. Slopes are Horn's,
// on the true ground distances of the map's projection at each row's latitude; cells beyond the
// grid's edges repeat the edge. Flat ground keeps its colour; a slope facing the sun gets
// lighter, one facing away darker. The fourth byte is left as it is. Every method scales a colour
// by 1 + strength * (light / flat light - 1), its light on the slope against its light on flat
// ground, so flat ground keeps its colour under each; combined and igor only ever darken, as their
// flat ground is their brightest.
void ShadeRelief(Bitmap& work, const ElevationGrid& heights, const ReliefShading& shading);

// The shade alone, as gdaldem hillshade writes it with -z exaggeration, -az, -alt and the method's
// flag on each row's true ground distances: an 8-bit grey image (PixelFormat::k8Bit) of 1 to 255,
// 960 x 970 for `cellsPerPixel` 1, or 480 x 485 for 2, each pixel the rounded average of its 2 x 2
// cells as the map itself is reduced. The strength does not enter: it belongs to the map's
// colours. Where gdaldem leaves its edge rows and columns as nodata 0, the layer has the edge
// cells repeated, as the map is shaded there, so that no pixel is 0 and a reduced edge pixel is
// not half black. Igor's darkest, which gdaldem may round to 0, is 1 here.
[[nodiscard]] Bitmap ShadeLayer(const ElevationGrid& heights, const ReliefShading& shading, int cellsPerPixel);

} // namespace orvane
