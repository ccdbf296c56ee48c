#include "map/passes/relief_shading.h"

#include "grid/projection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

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
ORVANE_VECTOR_CLONES void ShadeRow(std::span<std::uint32_t> pixels, const float* north, const float* middle,
                                   const float* south, float perAcross, float perDown, const Light& light)
{
    std::array<float, kGridWidth> factors;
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

} // namespace

void ShadeRelief(Bitmap& work, const ElevationGrid& heights, const ReliefShading& shading)
{
    const Light light = LightOf(shading);
    // Three rows of heights in turn: the row above, the row itself and the row below.
    std::array<PaddedRow, 3> rows {};
    LoadRow(heights, -1, rows[0]);
    LoadRow(heights, 0, rows[1]);
    for (int y = 0; y < kWorkHeight; ++y) {
        LoadRow(heights, y + 1, rows[static_cast<std::size_t>(y + 2) % 3]);
        const CellSize cell = CellSizeAt(y);
        const auto perAcross = static_cast<float>(shading.exaggeration / (8 * cell.across));
        const auto perDown = static_cast<float>(shading.exaggeration / (8 * cell.down));
        ShadeRow(work.Row32(y), rows[static_cast<std::size_t>(y) % 3].data(),
                 rows[static_cast<std::size_t>(y + 1) % 3].data(), rows[static_cast<std::size_t>(y + 2) % 3].data(),
                 perAcross, perDown, light);
    }
}

} // namespace orvane
