#include "grid/grid_source.h"

#include "core/file_io.h"
#include "text/text_lines.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <vector>

namespace orvane {
namespace {

constexpr std::string_view kHeader = "# Orvane grid source 1";
// A side file is a few lines; anything longer is not one.
constexpr std::size_t kMaxSourceBytes = 64 * 1024;

// A value on one line: line breaks and tabs of a title read from a file's metadata are spaces.
std::string OneLine(std::string_view text)
{
    std::string line(text);
    std::ranges::replace_if(
        line, [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return line;
}

template <class Number>
std::optional<Number> NumberOf(std::string_view text, int base)
{
    Number value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::string GridSourcePath(const std::string& gridPath) { return gridPath + ".source"; }

std::string GridSourceText(const GridSource& source, std::uint64_t gridBytes, std::uint32_t gridCrc32)
{
    std::array<char, 9> crc {};
    const auto end = std::to_chars(crc.data(), crc.data() + 8, gridCrc32, 16).ptr;
    const std::string hex = std::string(8 - static_cast<std::size_t>(end - crc.data()), '0') + crc.data();
    std::string text = std::string(kHeader) + "\n";
    text += "credit: " + OneLine(source.credit) + "\n";
    if (!source.citation.empty())
        text += "citation: " + OneLine(source.citation) + "\n";
    text += "source: " + OneLine(source.source) + "\n";
    text += "grid-bytes: " + std::to_string(gridBytes) + "\n";
    text += "grid-crc32: " + hex + "\n";
    return text;
}

std::optional<GridSource> ParseGridSource(std::string_view text, std::uint64_t gridBytes, std::uint32_t gridCrc32)
{
    GridSource source;
    std::optional<std::uint64_t> bytes;
    std::optional<std::uint32_t> crc;
    for (std::string_view line : SplitLines(text)) {
        line = TrimControls(line);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = TrimControls(line.substr(0, colon));
        const std::string_view value = TrimControls(line.substr(colon + 1));
        if (key == "credit")
            source.credit = value;
        else if (key == "citation")
            source.citation = value;
        else if (key == "source")
            source.source = value;
        else if (key == "grid-bytes")
            bytes = NumberOf<std::uint64_t>(value, 10);
        else if (key == "grid-crc32" && value.size() == 8)
            crc = NumberOf<std::uint32_t>(value, 16);
    }
    if (source.credit.empty() || bytes != gridBytes || crc != gridCrc32)
        return std::nullopt;
    return source;
}

std::uint32_t GridCrc32(std::uint32_t crc, const void* bytes, std::size_t size)
{
    const auto* at = static_cast<const Bytef*>(bytes);
    while (size > 0) {
        const auto part = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
        crc = static_cast<std::uint32_t>(::crc32(crc, at, part));
        at += part;
        size -= part;
    }
    return crc;
}

std::optional<GridSource> ReadGridSource(const std::string& gridPath)
{
    // Dropped: a side file that is missing or unreadable, or a grid that cannot be read again, only
    // means the heights are named by the file's name.
    try {
        const std::vector<std::uint8_t> side = ReadWholeFile(GridSourcePath(gridPath), kMaxSourceBytes + 1);
        if (side.size() > kMaxSourceBytes)
            return std::nullopt;
        InputFile grid(gridPath);
        std::vector<std::uint8_t> buffer(std::size_t { 1 } << 20);
        std::uint32_t crc = 0;
        std::uint64_t bytes = 0;
        for (std::size_t read; (read = grid.ReadInto(buffer)) > 0;) {
            crc = GridCrc32(crc, buffer.data(), read);
            bytes += read;
        }
        return ParseGridSource(std::string_view(reinterpret_cast<const char*>(side.data()), side.size()), bytes, crc);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace orvane

namespace orvane {

std::optional<GridSource> ReadGridSource(const std::string& gridPath, std::uint64_t gridBytes, std::uint32_t gridCrc32)
{
    // Dropped: a side file that is missing or unreadable only means the heights are named by the
    // file's name.
    try {
        const std::vector<std::uint8_t> side = ReadWholeFile(GridSourcePath(gridPath), kMaxSourceBytes + 1);
        if (side.size() > kMaxSourceBytes)
            return std::nullopt;
        return ParseGridSource(std::string_view(reinterpret_cast<const char*>(side.data()), side.size()), gridBytes,
                               gridCrc32);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace orvane
