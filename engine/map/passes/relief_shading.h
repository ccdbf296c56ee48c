// Shaded relief: the map darkened and lightened by the slope of the terrain and the sea floor
// under a low sun, as gdaldem hillshade and GMT's grdimage -I shade their maps.
#pragma once

#include "grid/elevation_grid.h"
#include "grid/scaled_heights.h"
#include "image/bitmap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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
    double strength { 0.6 };     // 0 leaves the colours, 1 shades fully
    double sunAzimuth { 315.0 }; // degrees clockwise from north
    double sunAltitude { 45.0 }; // degrees above the horizon
    double exaggeration { 5.0 }; // heights are multiplied by this for the slopes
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

// The shading of a view of the map (the heights' view: the whole frame at K pixels a cell for the
// maps at print size), a pixel row at a time: each method's light as ShadeRelief and ShadeLayer
// take it, from Horn's slopes of the view's heights over the ground distances of the row's
// pixels, a cell's divided by the view's pixels a cell each way, at the latitude of the row's
// centre. Pixels beyond the edges repeat the edge, as cells do at K = 1.
// Rows are cheapest asked for from the top down, each after the one above.
class ScaledShading {
public:
    // `heights` must outlive this.
    ScaledShading(const ScaledHeights& heights, const ReliefShading& shading);

    [[nodiscard]] int Width() const { return m_heights.Width(); }
    [[nodiscard]] int Height() const { return m_heights.Height(); }
    // Row y's light, 0 to 1, one a pixel: Width() of them.
    void LightRow(int y, std::span<double> light);
    // Row y's heights, as the shading reads them: Width() of them, valid until the next call.
    [[nodiscard]] std::span<const double> HeightRow(int y);
    // Row y's shade as gdaldem hillshade writes it, 1 to 255, as ShadeLayer gives it at K = 1.
    void LayerRow(int y, std::span<std::uint8_t> values);
    // Row y of a map at this scale shaded: each colour scaled as ShadeRelief scales it.
    void ShadeRow(int y, std::span<std::uint32_t> pixels);

private:
    void Load(int y);

    const ScaledHeights& m_heights;
    // A view of part of the frame is shaded as that part of the whole frame is: its edge pixels'
    // slopes take the heights of the pixels beyond them, read from the view grown by a pixel on
    // each side that has the frame beyond it. Absent where no side has.
    std::optional<ScaledHeights> m_grown;
    struct {
        int left { 0 }, top { 0 }, right { 0 }, bottom { 0 };
    } m_apron;
    ReliefShading m_shading;
    int m_loaded { -2 }; // the row whose neighbours m_rows hold
    // Rows y - 1, y and y + 1 of heights, each with the edge pixel repeated on either side.
    std::array<std::vector<double>, 3> m_rows;
    std::vector<double> m_light;
};

} // namespace orvane
