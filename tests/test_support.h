// Helpers shared by the engine tests: temporary folders, PNG fixtures made on the spot, and the
// project's shared data files where they are present.
#pragma once

#include "bitmap.h"
#include "orvane_map.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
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

// The path of a file in the project's shared data folder, if it is there.
[[nodiscard]] std::optional<std::string> SharedDataFile(const std::string& name);

// The text of the error SaveUserMap raises, or "(no error)".
[[nodiscard]] std::string SaveError(const OrvaneMap& map);

// Blue, green, red and fourth byte of a 32-bit pixel word.
[[nodiscard]] std::array<std::uint8_t, 4> BytesOf(std::uint32_t pixel);

} // namespace orvane::test
