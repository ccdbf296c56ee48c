#include "test_support.h"

#include "grid/projection.h"
#include "png/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace orvane::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Tests may leave a folder read-only; make it writable again so it can go.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_path, ignored);
}

namespace {

struct WriteBuffer {
    std::vector<std::uint8_t> bytes;
};

void WriteToBuffer(png_structp png, png_bytep data, png_size_t length)
{
    auto* buffer = static_cast<WriteBuffer*>(png_get_io_ptr(png));
    buffer->bytes.insert(buffer->bytes.end(), data, data + length);
}

int ChannelsOf(int colourType)
{
    switch (colourType) {
    case 0:
    case 3: return 1;
    case 4: return 2;
    case 2: return 3;
    default: return 4;
    }
}

// Packs samples of `depth` bits into PNG row bytes, most significant first (PNG standard 7.2).
std::vector<std::uint8_t> PackRow(std::span<const std::uint16_t> samples, int depth)
{
    std::vector<std::uint8_t> row;
    if (depth == 16) {
        for (const std::uint16_t s : samples) {
            row.push_back(static_cast<std::uint8_t>(s >> 8));
            row.push_back(static_cast<std::uint8_t>(s));
        }
        return row;
    }
    if (depth == 8) {
        for (const std::uint16_t s : samples)
            row.push_back(static_cast<std::uint8_t>(s));
        return row;
    }
    const int perByte = 8 / depth;
    row.assign((samples.size() + static_cast<std::size_t>(perByte) - 1) / static_cast<std::size_t>(perByte), 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int shift = 8 - depth * (static_cast<int>(i % static_cast<std::size_t>(perByte)) + 1);
        row[i / static_cast<std::size_t>(perByte)] |= static_cast<std::uint8_t>(samples[i] << shift);
    }
    return row;
}

} // namespace

std::vector<std::uint8_t> EncodeFixture(const PngFixture& f)
{
    WriteBuffer buffer;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("fixture encoding failed");
    }
    png_set_write_fn(png, &buffer, WriteToBuffer, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(f.width), static_cast<png_uint_32>(f.height), f.bitDepth,
                 f.colourType, f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (std::size_t i = 0; i + 2 < f.palette.size(); i += 3)
        palette.push_back({ f.palette[i], f.palette[i + 1], f.palette[i + 2] });
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 trnsColour {};
    if (f.withTransparency)
        png_set_tRNS(png, info, f.transparency.data(), static_cast<int>(f.transparency.size()), &trnsColour);
    if (f.gamma > 0)
        png_set_gAMA(png, info, f.gamma);
    png_write_info(png, info);

    const std::size_t perRow = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(ChannelsOf(f.colourType));
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < f.height; ++y)
        rows.push_back(PackRow(std::span(f.samples).subspan(perRow * static_cast<std::size_t>(y), perRow), f.bitDepth));
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return buffer.bytes;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return { std::istreambuf_iterator<char>(in), {} };
}

void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

RgbImage DecodeRgb(std::span<const std::uint8_t> png)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        throw std::runtime_error(image.message);
    image.format = PNG_FORMAT_RGB;
    RgbImage out { static_cast<int>(image.width), static_cast<int>(image.height), {} };
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    return out;
}

std::string SaveError(const OrvaneMap& map)
{
    return ErrorMessageOf([&] { map.SaveUserMap(); });
}

std::vector<std::uint8_t> EncodePngBytes(const Bitmap& image)
{
    std::vector<std::uint8_t> file;
    EncodePng(image, [&](std::span<const std::uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); });
    return file;
}

void FillMadeUpRelief(ElevationGrid& grid)
{
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x)
            grid.Set(x, y, static_cast<std::int16_t>(2500 * std::sin(x / 41.0) * std::cos(y / 29.0) - 800));
}

MapSettings SoakSettings(int n)
{
    const auto colour = [&](int shift) { return kNamedColours[static_cast<std::size_t>((n / 16 + shift) % 20)].value; };
    return MapSettings { .landSingleColour = (n & 1) != 0,
                         .japanColour = colour(0),
                         .foreignColour = colour(3),
                         .seaSingleColour = (n & 2) != 0,
                         .seaColour = colour(7),
                         .borders = (n & 4) != 0,
                         .borderColour = colour(11),
                         .landPalette = (n >> 3) & 1,
                         .seaPalette = (n >> 3) & 1 };
}

void MakeSocketFile(const std::filesystem::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
}

std::vector<std::optional<std::pair<int, int>>> GdalPixelsOf(const std::string& image, std::span<const GeoPlace> places)
{
    // gdallocationinfo reads the places from standard input, one a line.
    std::string input;
    for (const GeoPlace& p : places)
        input += std::to_string(p.lon) + " " + std::to_string(p.lat) + "\n";
    const std::string report =
        CommandOutput("printf '" + input + "' | gdallocationinfo -wgs84 '" + image + "'").value_or("");
    std::vector<std::optional<std::pair<int, int>>> pixels;
    std::size_t at = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        at = report.find("Location: (", at);
        int pixel = -1, line = -1;
        if (at == std::string::npos || std::sscanf(report.c_str() + at, "Location: (%dP,%dL)", &pixel, &line) != 2) {
            pixels.emplace_back();
            continue;
        }
        ++at;
        pixels.emplace_back(std::pair { pixel, line });
    }
    return pixels;
}

void ExpectGdalPlacesPixels(const std::string& image, std::span<const GeoPlace> places, double pixelsPerCell,
                            double tolerance)
{
    const auto pixels = GdalPixelsOf(image, places);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const GeoPlace& p = places[i];
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(pixels[i]);
        const auto [pixel, line] = *pixels[i];
        const projection::CellPoint where = projection::CellPointOf(p.lon, p.lat);
        EXPECT_NEAR(where.x * pixelsPerCell, pixel + 0.5, tolerance);
        EXPECT_NEAR(where.y * pixelsPerCell, line + 0.5, tolerance);
    }
}

RunResult RunInFolder(const TempDir& dir, const std::string& program, const std::string& args)
{
    const std::string errorsFile = dir.File(".errors-of-run");
    const std::string command =
        "cd '" + dir.Path().string() + "' && '" + program + "' " + args + " 2>'" + errorsFile + "'";
    const int raw = std::system(command.c_str());
    const std::vector<std::uint8_t> errors = ReadBytes(errorsFile);
    std::filesystem::remove(errorsFile);
    return { WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(errors.begin(), errors.end()) };
}

std::optional<std::string> CommandOutput(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    return ::pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
}

std::array<std::uint8_t, 4> BytesOf(std::uint32_t pixel)
{
    return { static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8),
             static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 24) };
}

} // namespace orvane::test
