#include "map/passes/relief_shading.h"

#include "grid/projection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

namespace orvane {
namespace {

constexpr double kEarthRadius = 6'371'000.0; // metres

// Metres on the ground across one column and down one row at the latitude of row y's centre.
struct CellSize {
    double across, down;
};

CellSize CellSizeAt(int y)
{
    const double latitude = projection::LonLatAt(0, y + 0.5).lat;
    const double scale = kEarthRadius * std::cos(latitude * std::numbers::pi / 180.0);
    return { scale * (std::numbers::pi / 180.0) / projection::kCellsPerDegree,
             scale / projection::kCellsPerMercatorUnit };
}

// One row of heights as floats, with the edge cell repeated on either side, so that the
// neighbours of x are at x, x + 1 and x + 2.
using PaddedRow = std::array<float, kGridWidth + 2>;

void LoadRow(const ElevationGrid& heights, int y, PaddedRow& row)
{
    const auto cells = heights.Row(std::clamp(y, 0, kGridHeight - 1));
    std::copy(cells.begin(), cells.end(), row.begin() + 1);
    row.front() = row[1];
    row.back() = row[kGridWidth];
}

// Calls `row` for every row y of the grid with the padded heights of rows y - 1, y and y + 1.
template <class RowFunction>
void ForEachRowWindow(const ElevationGrid& heights, RowFunction&& row)
{
    // Three rows of heights in turn: the row above, the row itself and the row below.
    std::array<PaddedRow, 3> rows {};
    LoadRow(heights, -1, rows[0]);
    LoadRow(heights, 0, rows[1]);
    for (int y = 0; y < kGridHeight; ++y) {
        LoadRow(heights, y + 1, rows[static_cast<std::size_t>(y + 2) % 3]);
        row(y, rows[static_cast<std::size_t>(y) % 3].data(), rows[static_cast<std::size_t>(y + 1) % 3].data(),
            rows[static_cast<std::size_t>(y + 2) % 3].data());
    }
}

// The light's terms: hs = max(0, (east * p + north * q + up) / sqrt(1 + p^2 + q^2)), and the
// factor a colour is multiplied by, 1 + strength * (hs / up - 1), so that flat ground keeps it.
struct Light {
    float east, north, up, strength;
};

Light LightOf(const ReliefShading& shading)
{
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double azimuth = shading.sunAzimuth * kRadians, altitude = shading.sunAltitude * kRadians;
    return { static_cast<float>(-std::sin(azimuth) * std::cos(altitude)),
             static_cast<float>(-std::cos(azimuth) * std::cos(altitude)), static_cast<float>(std::sin(altitude)),
             static_cast<float>(std::clamp(shading.strength, 0.0, 1.0)) };
}

// The factors of one row, then the row's pixels scaled by them: two plain loops the compiler
// turns into vector code, eight lanes wide where the processor has AVX2. The choice between the
// two is made by a resolver that runs before the program starts, which ThreadSanitizer's
// instrumentation cannot yet run in; its builds take the plain version.
#if defined(__SANITIZE_THREAD__)
#define ORVANE_VECTOR_CLONES
#else
#define ORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
using Factors = std::array<float, kGridWidth>;

// Each pixel's red, green and blue multiplied by its factor, rounded and held at 255.
inline void ScalePixels(std::span<std::uint32_t> pixels, const Factors& factors)
{
    for (std::size_t x = 0; x < kGridWidth; ++x) {
        const std::uint32_t pixel = pixels[x];
        const float factor = factors[x];
        const auto channel = [factor](std::uint32_t value) {
            return static_cast<std::uint32_t>(
                std::min(static_cast<int>(static_cast<float>(value) * factor + 0.5f), 255));
        };
        pixels[x] = (pixel & 0xFF000000u) | channel(pixel >> 16 & 0xFF) << 16 | channel(pixel >> 8 & 0xFF) << 8
            | channel(pixel & 0xFF);
    }
}

ORVANE_VECTOR_CLONES void ShadeRow(std::span<std::uint32_t> pixels, const float* north, const float* middle,
                                   const float* south, float perAcross, float perDown, const Light& light)
{
    Factors factors;
    const float inverseUp = 1.0f / light.up;
    for (std::size_t x = 0; x < kGridWidth; ++x) {
        const float east = north[x + 2] + 2 * middle[x + 2] + south[x + 2];
        const float west = north[x] + 2 * middle[x] + south[x];
        const float up = north[x] + 2 * north[x + 1] + north[x + 2];
        const float down = south[x] + 2 * south[x + 1] + south[x + 2];
        const float p = (east - west) * perAcross;
        const float q = (up - down) * perDown;
        const float lit = (light.east * p + light.north * q + light.up) / std::sqrt(1 + p * p + q * q);
        factors[x] = 1 + light.strength * (std::max(lit, 0.0f) * inverseUp - 1);
    }
    ScalePixels(pixels, factors);
}

ORVANE_VECTOR_CLONES void ScaleRow(std::span<std::uint32_t> pixels, const Factors& factors)
{
    ScalePixels(pixels, factors);
}

// The other methods, in double precision as gdaldem computes them. The sun's terms first.
struct Sun {
    HillshadeMethod method;
    double sinAltitude, cosAltitude;
    double east, north; // the standard light's terms, as in Light
    double awayAzimuth; // radians: the aspect igor darkens most, facing straight away from the sun
    double exaggeration;
    double flat; // the light on flat ground
};

Sun SunOf(const ReliefShading& shading)
{
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double azimuth = shading.sunAzimuth * kRadians, altitude = shading.sunAltitude * kRadians;
    const bool darkensOnly = shading.method == HillshadeMethod::kCombined || shading.method == HillshadeMethod::kIgor;
    return { shading.method,
             std::sin(altitude),
             std::cos(altitude),
             -std::sin(azimuth) * std::cos(altitude),
             -std::cos(azimuth) * std::cos(altitude),
             1.5 * std::numbers::pi - azimuth,
             shading.exaggeration,
             darkensOnly ? 1.0 : std::sin(altitude) };
}

// The angle between two directions, 0 to pi.
double AngleBetween(double a, double b)
{
    constexpr double kTurn = 2 * std::numbers::pi;
    const auto normalized = [](double angle) {
        angle = std::fmod(angle, kTurn);
        return angle < 0 ? angle + kTurn : angle;
    };
    const double difference = std::abs(normalized(a) - normalized(b));
    return difference > std::numbers::pi ? kTurn - difference : difference;
}

// The light a cell gets, 0 to 1, from Horn's sums of its neighbours: `eastward` the eastern column
// less the western, `northward` the northern row less the southern, each weighted 1, 2, 1. With p
// and q the exaggerated rise a metre eastward and northward:
//   standard          max(0, L(p, q)), L as in Light: the cosine of the angle to the sun;
//   multidirectional  L under suns at 225, 270, 315 and 360 degrees, each clamped at 0 and
//                     weighted by the square of the sine of the angle between its direction and
//                     the slope's aspect, halved (the weights add up to 2);
//   combined          1 - acos(L) * atan(slope) / (pi / 2)^2, clamped at 0;
//   igor              1 - slope / 90 degrees * (1 - the aspect's angle from straight away / pi),
//                     the aspect taken from the sums alone, unscaled by the cell's sides, as
//                     gdaldem takes it.
double LightAt(const Sun& sun, double eastward, double northward, const CellSize& cell)
{
    const double p = sun.exaggeration * eastward / (8 * cell.across);
    const double q = sun.exaggeration * northward / (8 * cell.down);
    const double pp = p * p, qq = q * q;
    const double lit = (sun.east * p + sun.north * q + sun.sinAltitude) / std::sqrt(1 + pp + qq);
    switch (sun.method) {
    case HillshadeMethod::kStandard: return std::max(lit, 0.0);
    case HillshadeMethod::kMultidirectional: {
        if (pp + qq == 0)
            return sun.sinAltitude;
        const double diagonal = sun.cosAltitude / std::numbers::sqrt2;
        const double from225 = std::max(0.0, sun.sinAltitude + (p + q) * diagonal);
        const double from270 = std::max(0.0, sun.sinAltitude + p * sun.cosAltitude);
        const double from315 = std::max(0.0, sun.sinAltitude + (p - q) * diagonal);
        const double from360 = std::max(0.0, sun.sinAltitude - q * sun.cosAltitude);
        const double weight225 = 0.5 * (pp + qq) + p * q;
        const double weight315 = pp + qq - weight225;
        return (weight225 * from225 + pp * from270 + weight315 * from315 + qq * from360) / (pp + qq)
            / std::sqrt(1 + pp + qq) / 2;
    }
    case HillshadeMethod::kCombined: {
        constexpr double kQuarterTurnSquared = std::numbers::pi * std::numbers::pi / 4;
        const double light =
            1 - std::acos(std::clamp(lit, -1.0, 1.0)) * std::atan(std::sqrt(pp + qq)) / kQuarterTurnSquared;
        return std::max(light, 0.0);
    }
    case HillshadeMethod::kIgor: {
        const double slope = std::atan(std::sqrt(pp + qq)) / (std::numbers::pi / 2);
        const double aspect = std::atan2(-northward, -eastward);
        return 1 - slope * (1 - AngleBetween(aspect, sun.awayAzimuth) / std::numbers::pi);
    }
    }
    return 0;
}

// The light of every cell of one row.
void LightRow(const Sun& sun, const CellSize& cell, const float* north, const float* middle, const float* south,
              std::span<double, kGridWidth> light)
{
    for (std::size_t x = 0; x < kGridWidth; ++x) {
        const double eastward =
            (north[x + 2] + 2 * middle[x + 2] + south[x + 2]) - (north[x] + 2 * middle[x] + south[x]);
        const double northward =
            (north[x] + 2 * north[x + 1] + north[x + 2]) - (south[x] + 2 * south[x + 1] + south[x + 2]);
        light[x] = LightAt(sun, eastward, northward, cell);
    }
}

// gdaldem's byte for a light: 1 + 254 light, or 255 light for igor, rounded as GDAL rounds a float
// it writes into a byte band; never its nodata 0.
std::uint8_t LayerValue(HillshadeMethod method, double light)
{
    const double value = method == HillshadeMethod::kIgor ? 255 * light : 1 + 254 * light;
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value + 0.5), 1, 255));
}

// Metres on the ground across and down one pixel of a view, at the latitude of pixel row y's
// centre. On the whole frame at K pixels a cell, each is a cell's divided by K.
CellSize PixelSizeAt(int y, const FrameView& view)
{
    const double latitude = projection::LonLatAt(0, view.CellY(y + 0.5)).lat;
    const double metres = kEarthRadius * std::cos(latitude * std::numbers::pi / 180.0);
    return { metres / view.PixelsPerCellX() * (std::numbers::pi / 180.0) / projection::kCellsPerDegree,
             metres / view.PixelsPerCellY() / projection::kCellsPerMercatorUnit };
}

} // namespace

ScaledShading::ScaledShading(const ScaledHeights& heights, const ReliefShading& shading)
    : m_heights(heights)
    , m_shading(shading)
    , m_light(static_cast<std::size_t>(heights.Width()))
{
    for (auto& row : m_rows)
        row.resize(static_cast<std::size_t>(Width()) + 2);
    const FrameView& view = heights.View();
    const double pixelX = 1 / view.PixelsPerCellX(), pixelY = 1 / view.PixelsPerCellY();
    m_apron = { view.left >= pixelX, view.top >= pixelY, view.right + pixelX <= kGridWidth,
                view.bottom + pixelY <= kGridHeight };
    if (m_apron.left + m_apron.top + m_apron.right + m_apron.bottom == 0)
        return;
    FrameView grown = view;
    grown.left -= m_apron.left * pixelX;
    grown.top -= m_apron.top * pixelY;
    grown.right += m_apron.right * pixelX;
    grown.bottom += m_apron.bottom * pixelY;
    grown.width += m_apron.left + m_apron.right;
    grown.height += m_apron.top + m_apron.bottom;
    m_grown.emplace(heights.Layers(), grown);
}

// Rows y - 1 to y + 1 into m_rows, reusing the two shared with the row last loaded when y is the
// next one.
void ScaledShading::Load(int y)
{
    const auto read = [this](int row, std::vector<double>& into) {
        const std::size_t width = into.size() - 2;
        if (m_grown) {
            const auto left = static_cast<std::size_t>(m_apron.left), right = static_cast<std::size_t>(m_apron.right);
            m_grown->Row(std::clamp(row + m_apron.top, 0, m_grown->Height() - 1),
                         std::span(into).subspan(1 - left, width + left + right));
        } else {
            m_heights.Row(std::clamp(row, 0, Height() - 1), std::span(into).subspan(1, width));
        }
        // Beyond the frame the edge pixel repeats.
        if (!m_apron.left)
            into.front() = into[1];
        if (!m_apron.right)
            into.back() = into[width];
    };
    if (y == m_loaded)
        return;
    if (y == m_loaded + 1) {
        std::swap(m_rows[0], m_rows[1]);
        std::swap(m_rows[1], m_rows[2]);
        read(y + 1, m_rows[2]);
    } else {
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            read(y - 1 + static_cast<int>(i), m_rows[i]);
    }
    m_loaded = y;
}

namespace {

// The standard light of a row of pixels, as LightAt gives it to the bit, in a loop of its own that
// the compiler makes vector code of (the method's switch kept out of it).
ORVANE_VECTOR_CLONES void StandardLightRow(const Sun& sun, const CellSize& pixel, const double* north,
                                           const double* middle, const double* south, std::span<double> light)
{
    for (std::size_t x = 0; x < light.size(); ++x) {
        const double eastward =
            (north[x + 2] + 2 * middle[x + 2] + south[x + 2]) - (north[x] + 2 * middle[x] + south[x]);
        const double northward =
            (north[x] + 2 * north[x + 1] + north[x + 2]) - (south[x] + 2 * south[x + 1] + south[x + 2]);
        const double p = sun.exaggeration * eastward / (8 * pixel.across);
        const double q = sun.exaggeration * northward / (8 * pixel.down);
        const double lit = (sun.east * p + sun.north * q + sun.sinAltitude) / std::sqrt(1 + p * p + q * q);
        light[x] = std::max(lit, 0.0);
    }
}

} // namespace

void ScaledShading::LightRow(int y, std::span<double> light)
{
    Load(y);
    const Sun sun = SunOf(m_shading);
    const CellSize pixel = PixelSizeAt(y, m_heights.View());
    const double* north = m_rows[0].data();
    const double* middle = m_rows[1].data();
    const double* south = m_rows[2].data();
    if (sun.method == HillshadeMethod::kStandard) {
        StandardLightRow(sun, pixel, north, middle, south, light);
        return;
    }
    for (std::size_t x = 0; x < light.size(); ++x) {
        const double eastward =
            (north[x + 2] + 2 * middle[x + 2] + south[x + 2]) - (north[x] + 2 * middle[x] + south[x]);
        const double northward =
            (north[x] + 2 * north[x + 1] + north[x + 2]) - (south[x] + 2 * south[x + 1] + south[x + 2]);
        light[x] = LightAt(sun, eastward, northward, pixel);
    }
}

std::span<const double> ScaledShading::HeightRow(int y)
{
    Load(y);
    return std::span<const double>(m_rows[1]).subspan(1, static_cast<std::size_t>(Width()));
}

void ScaledShading::LayerRow(int y, std::span<std::uint8_t> values)
{
    LightRow(y, m_light);
    std::ranges::transform(m_light, values.begin(), [&](double light) { return LayerValue(m_shading.method, light); });
}

void ScaledShading::ShadeRow(int y, std::span<std::uint32_t> pixels)
{
    LightRow(y, m_light);
    const double strength = std::clamp(m_shading.strength, 0.0, 1.0);
    const double flat = SunOf(m_shading).flat;
    for (std::size_t x = 0; x < pixels.size(); ++x) {
        // As ScalePixels rounds each channel.
        const auto factor = static_cast<float>(1 + strength * (m_light[x] / flat - 1));
        const auto channel = [factor](std::uint32_t value) {
            return static_cast<std::uint32_t>(
                std::min(static_cast<int>(static_cast<float>(value) * factor + 0.5f), 255));
        };
        const std::uint32_t pixel = pixels[x];
        pixels[x] = (pixel & 0xFF000000u) | channel(pixel >> 16 & 0xFF) << 16 | channel(pixel >> 8 & 0xFF) << 8
            | channel(pixel & 0xFF);
    }
}

std::string_view HillshadeMethodName(HillshadeMethod method)
{
    switch (method) {
    case HillshadeMethod::kStandard: return "standard";
    case HillshadeMethod::kMultidirectional: return "multidirectional";
    case HillshadeMethod::kCombined: return "combined";
    case HillshadeMethod::kIgor: return "igor";
    }
    return {};
}

std::optional<HillshadeMethod> HillshadeMethodNamed(std::string_view name)
{
    for (const HillshadeMethod method : { HillshadeMethod::kStandard, HillshadeMethod::kMultidirectional,
                                          HillshadeMethod::kCombined, HillshadeMethod::kIgor })
        if (name == HillshadeMethodName(method))
            return method;
    return std::nullopt;
}

void ShadeRelief(Bitmap& work, const ElevationGrid& heights, const ReliefShading& shading)
{
    if (shading.method == HillshadeMethod::kStandard) {
        // In single precision, eight pixels at a time: the maps of every earlier version.
        const Light light = LightOf(shading);
        ForEachRowWindow(heights, [&](int y, const float* north, const float* middle, const float* south) {
            const CellSize cell = CellSizeAt(y);
            const auto perAcross = static_cast<float>(shading.exaggeration / (8 * cell.across));
            const auto perDown = static_cast<float>(shading.exaggeration / (8 * cell.down));
            ShadeRow(work.Row32(y), north, middle, south, perAcross, perDown, light);
        });
        return;
    }
    const Sun sun = SunOf(shading);
    const double strength = std::clamp(shading.strength, 0.0, 1.0);
    ForEachRowWindow(heights, [&](int y, const float* north, const float* middle, const float* south) {
        std::array<double, kGridWidth> light;
        LightRow(sun, CellSizeAt(y), north, middle, south, light);
        Factors factors;
        for (std::size_t x = 0; x < kGridWidth; ++x)
            factors[x] = static_cast<float>(1 + strength * (light[x] / sun.flat - 1));
        ScaleRow(work.Row32(y), factors);
    });
}

Bitmap ShadeLayer(const ElevationGrid& heights, const ReliefShading& shading, int cellsPerPixel)
{
    Bitmap full(kGridWidth, kGridHeight, PixelFormat::k8Bit);
    const Sun sun = SunOf(shading);
    ForEachRowWindow(heights, [&](int y, const float* north, const float* middle, const float* south) {
        std::array<double, kGridWidth> light;
        LightRow(sun, CellSizeAt(y), north, middle, south, light);
        std::ranges::transform(light, full.Row8(y).begin(),
                               [&](double value) { return LayerValue(shading.method, value); });
    });
    if (cellsPerPixel != 2)
        return full;
    Bitmap reduced(kGridWidth / 2, kGridHeight / 2, PixelFormat::k8Bit);
    for (int y = 0; y < reduced.Height(); ++y) {
        const auto upper = full.Row8(2 * y), lower = full.Row8(2 * y + 1);
        const auto out = reduced.Row8(y);
        for (std::size_t x = 0; x < out.size(); ++x)
            out[x] =
                static_cast<std::uint8_t>((upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) / 4);
    }
    return reduced;
}

} // namespace orvane
