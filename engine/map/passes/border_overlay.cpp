#include "map/passes/border_overlay.h"

#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "text/number_text.h"
#include "text/text_lines.h"

#include <cmath>
#include <limits>

namespace orvane {
namespace {

using namespace projection;

// The Mercator ordinate in extended precision, the arithmetic the border list has always been
// projected with, so that no dot moves.
long double MercatorOrdinate(long double radians)
{
    const long double t = std::tan(radians);
    return std::log(t + std::sqrt(t * t + 1));
}

// Truncates toward zero to 64 bits and keeps the low 32; false where there is no such value.
bool TruncateToLow32(long double value, std::int32_t& out)
{
    constexpr long double kTwo63 = 9223372036854775808.0L;
    if (!std::isfinite(value) || value >= kTwo63 || value < -kTwo63)
        return false;
    const auto whole = static_cast<std::int64_t>(value);
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
    return true;
}

// The pixel of every point of a border list, in order, added to `dots`. Conversion errors end the
// list there and go to the caller; `dots` then holds the points before the faulty line.
void ProjectBorderList(std::span<const std::uint8_t> listBytes, std::vector<PixelPosition>& dots)
{
    // Until a point has been projected the position lies outside the image.
    PixelPosition position { -1, -1 };
    ReadBorderList(listBytes,
                   [&](std::string_view flag, std::string_view latitudeText, std::string_view longitudeText) {
                       (void)TextToInteger(flag); // the flag only has to be a number
                       const float latitude = RoundToFloat(TextToDecimal(latitudeText));
                       const float longitude = RoundToFloat(TextToDecimal(longitudeText));
                       if (latitude == 0.0f || longitude == 0.0f)
                           return;
                       GeoToPixel(kWorkWidth, kWorkHeight, position, longitude, latitude);
                       dots.push_back(position);
                   });
}

} // namespace

void ReadBorderList(std::span<const std::uint8_t> listBytes, const BorderPointFields& point)
{
    std::string_view flag, latitude, longitude;
    const TextLines list = SplitTextLines(listBytes);
    for (const std::string_view text : list.lines) {
        std::string_view line = TrimControls(text);
        if (line.empty())
            continue;
        CutField(line, flag);
        CutField(line, latitude);
        CutField(line, longitude);
        point(flag, latitude, longitude);
    }
}

void CutField(std::string_view& line, std::string_view& field)
{
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
        field = line;
        line = {};
        return;
    }
    field = line.substr(0, comma);
    line = TrimControls(line.substr(comma + 1));
}

void GeoToPixel(std::int32_t width, std::int32_t height, PixelPosition& position, float longitude, float latitude)
{
    // A point the projection cannot place leaves the position as it stands: drawing then repeats
    // the previous dot, which is harmless.
    const long double x = (static_cast<long double>(longitude) - kCentralMeridian) * kPixelsPerDegree
        + static_cast<long double>(static_cast<float>(width) / 2.0f);
    if (!TruncateToLow32(x, position.x))
        return;
    static const long double referenceOrdinate = MercatorOrdinate(kReferenceParallel);
    const long double y = (MercatorOrdinate(static_cast<long double>(latitude) * kDegreesToRadians) - referenceOrdinate)
            * kPixelsPerMercatorUnit
        + static_cast<long double>(static_cast<float>(height) / 2.0f);
    (void)TruncateToLow32(y, position.y);
}

void DrawDots(Bitmap& image, std::span<const PixelPosition> dots, std::uint32_t rgb)
{
    for (const PixelPosition dot : dots)
        image.SetPixel(dot.x, dot.y, rgb);
}

std::vector<PixelPosition> DrawBorderList(Bitmap& image, std::span<const std::uint8_t> listBytes, std::uint32_t rgb)
{
    std::vector<PixelPosition> dots;
    try {
        ProjectBorderList(listBytes, dots);
    } catch (...) {
        // The points before the faulty line are drawn all the same.
        DrawDots(image, dots, rgb);
        throw;
    }
    DrawDots(image, dots, rgb);
    return dots;
}

} // namespace orvane
