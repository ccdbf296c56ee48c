// Colours written as GMT 6 reads them in colour palette tables, and the RGB/HSV conversions GMT
// interpolates with.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orvane {

// Red, green and blue from 0 to 1, and the same colour as hue (0-360), saturation and value (0-1).
// GMT keeps both, as a colour written in one model may be interpolated in the other.
struct GmtColour {
    std::array<double, 3> rgb {};
    std::array<double, 3> hsv {};
};

inline constexpr GmtColour kGmtPageColour { { 1.0, 1.0, 1.0 }, { 0.0, 0.0, 1.0 } }; // white

// Checked constructors: red, green and blue 0-255; hue 0-360, saturation and value 0-1; cyan,
// magenta, yellow and black 0-100 (%).
[[nodiscard]] std::optional<GmtColour> GmtColourFromRgb(double red, double green, double blue);
[[nodiscard]] std::optional<GmtColour> GmtColourFromHsv(double hue, double saturation, double value);
[[nodiscard]] std::optional<GmtColour> GmtColourFromCmyk(double cyan, double magenta, double yellow, double black);

// One colour field: a name GMT knows (case ignored), #rrggbb, a grey 0-255, r/g/b, c/m/y/k or h-s-v,
// each optionally followed by @transparency (0-100, read and ignored).
[[nodiscard]] std::optional<GmtColour> ParseGmtColour(std::string_view text);

// A fill pattern, p<dpi>/<pattern> or P<dpi>/<pattern>.
[[nodiscard]] bool IsGmtPattern(std::string_view text);

[[nodiscard]] std::array<double, 3> HsvToRgb(const std::array<double, 3>& hsv);
[[nodiscard]] std::array<double, 3> RgbToHsv(const std::array<double, 3>& rgb);

} // namespace orvane
