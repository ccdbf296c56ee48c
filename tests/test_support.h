// Helpers shared by the engine tests: temporary folders, PNG fixtures made on the spot, and the
// project's shared data files where they are present.
#pragma once

#include "core/error.h"
#include "image/bitmap.h"
#include "map/orvane_map.h"
#include "shared_data.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }
    [[nodiscard]] std::string File(const std::string& name) const { return (m_path / name).string(); }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A PNG to write with libpng. Samples are given at the image's own bit depth, Channels() per pixel,
// row by row.
struct PngFixture {
    int width { 1 };
    int height { 1 };
    int colourType { 2 };
    int bitDepth { 8 };
    bool interlaced { false };
    std::vector<std::uint16_t> samples {};
    std::vector<std::uint8_t> palette {}; // red, green, blue triples
    std::vector<std::uint8_t> transparency {};
    bool withTransparency { false };
    double gamma { 0 }; // written as gAMA when non-zero
};

[[nodiscard]] std::vector<std::uint8_t> EncodeFixture(const PngFixture& fixture);
[[nodiscard]] std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes);

// A decoded RGB image as libpng reads it back: 3 bytes a pixel, rows top down.
struct RgbImage {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint8_t> rgb;
};
[[nodiscard]] RgbImage DecodeRgb(std::span<const std::uint8_t> png);

// The message of the Error that `action` throws, or "(no error)" when it throws none.
template <class Action>
[[nodiscard]] std::string ErrorMessageOf(Action&& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

// The PNG file our writer makes of `image`, as one buffer.
[[nodiscard]] std::vector<std::uint8_t> EncodePngBytes(const Bitmap& image);

// The text of the error SaveUserMap raises, or "(no error)".
[[nodiscard]] std::string SaveError(const OrvaneMap& map);

// The made-up relief of the soak and the golden maps: 2500 sin(x / 41) cos(y / 29) - 800 metres,
// hills, coasts and deeps in every direction.
void FillMadeUpRelief(ElevationGrid& grid);

// Setting number n of the soak: every mode, palette and border choice in turn (n mod 16), with
// the colours cycling through the standard colours (n / 16); they repeat every kSoakSettingsCount.
constexpr int kSoakSettingsCount = 320;
[[nodiscard]] MapSettings SoakSettings(int n);

// Leaves a Unix socket on disk at `path`, for tests of what is not a plain file.
void MakeSocketFile(const std::filesystem::path& path);

// A place by its longitude and latitude (WGS 84).
struct GeoPlace {
    const char* name;
    double lon, lat;
};

// The pixel, column and row, that `gdallocationinfo -wgs84` names for each place in a
// georeferenced image, in one run and in order; none where it names none.
[[nodiscard]] std::vector<std::optional<std::pair<int, int>>> GdalPixelsOf(const std::string& image,
                                                                           std::span<const GeoPlace> places);

// Checks that `gdallocationinfo -wgs84` finds each place in `image`, a map of `pixelsPerCell`
// pixels a full-size cell, in the pixel the projection puts it in, to within `tolerance` pixels
// of the pixel's centre.
void ExpectGdalPlacesPixels(const std::string& image, std::span<const GeoPlace> places, double pixelsPerCell,
                            double tolerance);

// A program run in a folder by the shell, with `args` as written: its exit status and what it
// wrote on standard error.
struct RunResult {
    int status { -1 };
    std::string errors;
};
[[nodiscard]] RunResult RunInFolder(const TempDir& dir, const std::string& program, const std::string& args);

// What a shell command writes on standard output, or nothing when it cannot be run or fails.
[[nodiscard]] std::optional<std::string> CommandOutput(const std::string& command);

// Blue, green, red and fourth byte of a 32-bit pixel word.
[[nodiscard]] std::array<std::uint8_t, 4> BytesOf(std::uint32_t pixel);

} // namespace orvane::test
