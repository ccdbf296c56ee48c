#include "grid/region_grid.h"

#include "core/error.h"
#include "core/file_io.h"
#include "grid/grid_source.h"
#include "grid/projection.h"
#include "grid/scaled_heights.h"
#include "text/text_lines.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace orvane {
namespace {

constexpr double kEarthRadius = 6'371'000.0; // metres, as the shading measures the ground
// How far an area may pass the frame's edges and still be within it: rounding, no more.
constexpr double kFrameSlack = 1e-6;

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The numbers of a value, separated by spaces; nothing when any is not a number.
std::optional<std::vector<double>> Numbers(std::string_view text)
{
    std::vector<double> values;
    while (!(text = TrimControls(text)).empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        double value = 0;
        const auto [stop, error] = std::from_chars(text.data(), text.data() + end, value);
        if (error != std::errc() || stop != text.data() + end || !std::isfinite(value))
            return std::nullopt;
        values.push_back(value);
        text.remove_prefix(end);
    }
    return values;
}

Error HeaderError(std::string_view path, std::string_view why)
{
    return Error("ファイル " + std::string(path) + " は地域の格子として読めません: " + std::string(why));
}

} // namespace

bool IsRegionGridHeader(std::span<const std::uint8_t> firstBytes)
{
    return firstBytes.size() >= kRegionGridMagic.size()
        && std::equal(kRegionGridMagic.begin(), kRegionGridMagic.end(), firstBytes.begin());
}

double CellSizeMetres(const RegionGridShape& shape)
{
    const double latitude = projection::LonLatAt(0, (shape.area.top + shape.area.bottom) / 2).lat;
    const double degrees = shape.area.Width() / shape.columns / projection::kCellsPerDegree;
    return degrees * std::numbers::pi / 180 * kEarthRadius * std::cos(latitude * std::numbers::pi / 180);
}

std::string RegionGridHeader(const RegionGridShape& shape)
{
    const FrameRect& a = shape.area;
    const projection::LonLat northWest = projection::LonLatAt(a.left, a.top);
    const projection::LonLat southEast = projection::LonLatAt(a.right, a.bottom);
    const auto gt = MercatorGeoTransformOf(FrameView::Of(a, shape.columns, shape.rows));
    std::string text(kRegionGridMagic);
    text += "area: " + Number(a.left) + " " + Number(a.top) + " " + Number(a.right) + " " + Number(a.bottom) + "\n";
    text += "cells: " + std::to_string(shape.columns) + " " + std::to_string(shape.rows) + "\n";
    text += "lonlat: " + Number(northWest.lon) + " " + Number(southEast.lon) + " " + Number(southEast.lat) + " "
        + Number(northWest.lat) + "\n";
    text += std::string("crs: ") + projection::kMercatorCrs + "\n";
    text += "geotransform:";
    for (const double value : gt) {
        text += ' ';
        text += Number(value);
    }
    text += "\n";
    char size[32];
    std::snprintf(size, sizeof size, "%.3f", CellSizeMetres(shape));
    text += "cell-size: " + std::string(size) + "\n";
    if (!shape.name.empty() && shape.name.find_first_of("\r\n") == std::string::npos && shape.name.size() < 256)
        text += "name: " + shape.name + "\n";
    text.resize(kRegionGridHeaderBytes - 1, ' ');
    text += '\n';
    return text;
}

RegionGridShape ReadRegionGridHeader(std::span<const std::uint8_t> header, std::string_view path)
{
    if (header.size() < kRegionGridHeaderBytes || !IsRegionGridHeader(header))
        throw HeaderError(path, "先頭が ORVANE REGION GRID 1 の見出しではありません。");
    const std::string_view text(reinterpret_cast<const char*>(header.data()), kRegionGridHeaderBytes);
    std::optional<std::vector<double>> area, cells;
    std::string name;
    for (std::string_view line : SplitLines(text.substr(kRegionGridMagic.size()))) {
        line = TrimControls(line);
        const std::size_t colon = line.find(':');
        if (line.empty() || line.front() == '#' || colon == std::string_view::npos)
            continue;
        const std::string_view key = TrimControls(line.substr(0, colon));
        if (key == "area")
            area = Numbers(line.substr(colon + 1));
        else if (key == "cells")
            cells = Numbers(line.substr(colon + 1));
        else if (key == "name")
            name = TrimControls(line.substr(colon + 1));
    }
    if (!area || area->size() != 4)
        throw HeaderError(path, "範囲 (area) がありません。");
    if (!cells || cells->size() != 2)
        throw HeaderError(path, "大きさ (cells) がありません。");
    RegionGridShape shape;
    shape.area = { (*area)[0], (*area)[1], (*area)[2], (*area)[3] };
    const FrameRect& a = shape.area;
    const FrameRect frame = FrameRect::Whole();
    if (!a.IsValid() || a.left < frame.left - kFrameSlack || a.top < frame.top - kFrameSlack
        || a.right > frame.right + kFrameSlack || a.bottom > frame.bottom + kFrameSlack)
        throw HeaderError(path, "範囲が地図の枠の中にありません。");
    const double columns = (*cells)[0], rows = (*cells)[1];
    if (columns < 1 || rows < 1 || columns != std::floor(columns) || rows != std::floor(rows)
        || columns * rows > static_cast<double>(kMaxRegionGridCells))
        throw HeaderError(path, "大きさは 1 以上の整数で、" + std::to_string(kMaxRegionGridCells) + " マスまでです。");
    shape.columns = static_cast<int>(columns);
    shape.rows = static_cast<int>(rows);
    shape.name = std::move(name);
    return shape;
}

RegionGrid::RegionGrid(RegionGridShape shape, std::span<const std::int16_t> cells)
    : m_shape(std::move(shape))
{
    if (cells.size() != m_shape.Cells())
        throw Error("a region grid holds its shape's cells");
    m_cells = PageBlock::ForOverwrite(cells.size_bytes());
    std::ranges::copy(cells, static_cast<std::int16_t*>(m_cells.Data()));
}

RegionGrid::RegionGrid(const std::string& path)
{
    InputFile file(path);
    std::vector<std::uint8_t> header(kRegionGridHeaderBytes);
    header.resize(file.ReadInto(header));
    m_shape = ReadRegionGridHeader(header, path);
    if (file.Size() != m_shape.FileSize())
        throw HeaderError(path,
                          std::to_string(m_shape.columns) + " × " + std::to_string(m_shape.rows) + " マスの格子は "
                              + std::to_string(m_shape.FileSize()) + " バイトですが、このファイルは "
                              + std::to_string(file.Size()) + " バイトです。");
    PageBlock cells;
    try {
        cells = PageBlock::ForOverwrite(2 * m_shape.Cells());
    } catch (const std::bad_alloc&) {
        throw FileOpenError(path, ENOMEM);
    }
    const std::span<std::uint8_t> bytes(static_cast<std::uint8_t*>(cells.Data()), cells.Size());
    if (file.ReadInto(bytes) != bytes.size())
        throw HeaderError(path, "ファイルが読む間に短くなりました。");
    if constexpr (std::endian::native == std::endian::big)
        for (std::int16_t& cell : std::span(static_cast<std::int16_t*>(cells.Data()), m_shape.Cells()))
            cell = static_cast<std::int16_t>(static_cast<std::uint16_t>(cell) >> 8
                                             | static_cast<std::uint16_t>(cell) << 8);
    m_fileCrc32 = GridCrc32(GridCrc32(0, header.data(), header.size()), cells.Data(), cells.Size());
    m_cells = std::move(cells);
}

void AverageRegionIntoMap(const GridCells& region, ElevationGrid& map)
{
    const FrameRect& a = region.area;
    const int firstX = std::max(0, static_cast<int>(std::ceil(a.left - 1e-9)));
    const int lastX = std::min(kGridWidth, static_cast<int>(std::floor(a.right + 1e-9)));
    const int firstY = std::max(0, static_cast<int>(std::ceil(a.top - 1e-9)));
    const int lastY = std::min(kGridHeight, static_cast<int>(std::floor(a.bottom + 1e-9)));
    if (firstX >= lastX || firstY >= lastY)
        return;
    // The region's cells over each full-size cell, weighted by their share of it.
    const FrameView cells {
        double(firstX), double(firstY), double(lastX), double(lastY), lastX - firstX, lastY - firstY
    };
    const ScaledHeights averaged(region, cells);
    std::vector<double> row(static_cast<std::size_t>(cells.width));
    for (int y = firstY; y < lastY; ++y) {
        averaged.Row(y - firstY, row);
        for (int x = firstX; x < lastX; ++x) {
            const double value = row[static_cast<std::size_t>(x - firstX)];
            map.Set(x, y, static_cast<std::int16_t>(std::clamp(std::round(value), -32768.0, 32767.0)));
        }
    }
}

} // namespace orvane
