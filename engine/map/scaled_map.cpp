#include "map/scaled_map.h"

#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "grid/scaled_heights.h"
#include "map/orvane_map.h"
#include "map/palette.h"
#include "map/passes/border_overlay.h"
#include "map/passes/relief_shading.h"
#include "map/resources.h"
#include "text/number_text.h"
#include "text/text_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using projection::CellPoint;

// The colours a pixel's land and sea take from the settings and, by height, the palettes.
class PixelColours {
public:
    PixelColours(const ScaledMapSources& sources, const MapSettings& settings)
        : m_landByHeight(!settings.landSingleColour)
        , m_seaByDepth(!settings.seaSingleColour)
        , m_japan(PixelFromRgb(ColorToRGB(settings.japanColour)))
        , m_foreign(PixelFromRgb(ColorToRGB(settings.foreignColour)))
        , m_sea(PixelFromRgb(ColorToRGB(settings.seaColour)))
    {
        if (m_landByHeight)
            m_land = EntriesOf(*sources.landPalette);
        if (m_seaByDepth)
            std::ranges::copy(EntriesOf(*sources.seaPalette), m_byDepth.begin());
    }
    [[nodiscard]] bool NeedHeight() const { return m_landByHeight || m_seaByDepth; }
    [[nodiscard]] std::uint32_t Japan(double h) const { return m_landByHeight ? Land(h) : m_japan; }
    [[nodiscard]] std::uint32_t Foreign(double h) const { return m_landByHeight ? Land(h) : m_foreign; }
    [[nodiscard]] std::uint32_t Sea(double h) const
    {
        if (!m_seaByDepth)
            return m_sea;
        // Past 32768 m the table's last entry, black, as for every depth from 8192 m.
        return m_byDepth[h >= 0 ? 0 : static_cast<std::size_t>(std::min(-h / 32, 32768.0 / 32))];
    }

private:
    [[nodiscard]] std::uint32_t Land(double h) const
    {
        return m_land[h < 0 ? 0 : static_cast<std::size_t>(std::min(h / 16, kPaletteWidth - 1.0))];
    }

    bool m_landByHeight;
    bool m_seaByDepth;
    std::uint32_t m_japan, m_foreign, m_sea;
    PaletteEntries m_land {};
    std::array<std::uint32_t, 32768 / 32 + 1> m_byDepth {};
};

// The three colours mixed by their shares of the pixel, channel by channel; fourth byte 0.
std::uint32_t Mix(std::uint32_t a, int wa, std::uint32_t b, int wb, std::uint32_t c, int wc)
{
    const int total = wa + wb + wc;
    std::uint32_t pixel = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int sum = static_cast<int>(a >> shift & 0xFF) * wa + static_cast<int>(b >> shift & 0xFF) * wb
            + static_cast<int>(c >> shift & 0xFF) * wc;
        pixel |= static_cast<std::uint32_t>((sum + total / 2) / total) << shift;
    }
    return pixel;
}

// The heights the map is drawn from: the finer grid when there is one.
GridCells HeightCells(const ScaledMapSources& sources)
{
    return sources.fineHeights ? sources.fineHeights->Cells() : CellsOf(*sources.heights);
}

// The border list's polylines in cell coordinates; flag 0 starts a line. Lines the projection
// cannot use (a zero coordinate) are skipped, as the dotted borders skip them.
std::vector<std::vector<CellPoint>> ReadBorderLines(std::span<const std::uint8_t> listBytes)
{
    std::vector<std::vector<CellPoint>> lines;
    ReadBorderList(listBytes,
                   [&](std::string_view flagText, std::string_view latitudeText, std::string_view longitudeText) {
                       const std::int32_t flag = TextToInteger(flagText);
                       const auto latitude = static_cast<double>(TextToDecimal(latitudeText));
                       const auto longitude = static_cast<double>(TextToDecimal(longitudeText));
                       if (latitude == 0.0 || longitude == 0.0)
                           return;
                       if (flag == 0 || lines.empty())
                           lines.emplace_back();
                       lines.back().push_back(projection::CellPointOf(longitude, latitude));
                   });
    return lines;
}

// How much of a pixel a line `width` wide covers when its centre lies `distance` from the line's
// middle: the overlap of the pixel's unit span across the line with the line's own.
double LineCoverage(double distance, double width)
{
    return std::max(0.0, std::min(distance + 0.5, width / 2) - std::max(distance - 0.5, -width / 2));
}

double DistanceToSegment(CellPoint p, CellPoint a, CellPoint b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The outlines as lines, each ring closed, less the stretches that lie on or beyond an edge of the
// map: the rings of land cut by the map's frame are closed outside it, and those are no coast.
std::vector<std::vector<CellPoint>> ReadCoastLines(std::span<const LandRing> rings)
{
    const auto beyondEdge = [](CellPoint a, CellPoint b) {
        return (a.x <= 0 && b.x <= 0) || (a.y <= 0 && b.y <= 0) || (a.x >= kWorkWidth && b.x >= kWorkWidth)
            || (a.y >= kWorkHeight && b.y >= kWorkHeight);
    };
    std::vector<std::vector<CellPoint>> lines;
    for (const LandRing& ring : rings) {
        const auto& points = ring.points;
        bool drawing = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const CellPoint a = points[i];
            const CellPoint b = points[(i + 1) % points.size()];
            if (beyondEdge(a, b)) {
                drawing = false;
                continue;
            }
            if (!drawing)
                lines.push_back({ a });
            drawing = true;
            lines.back().push_back(b);
        }
    }
    return lines;
}

} // namespace

ScaledMapSources ScaledMapSourcesOf(const OrvaneMap& map, const MapSettings& settings)
{
    return {
        &map.MapData,
        settings.landSingleColour ? nullptr : &map.LandPalettes.SelectedImage(),
        settings.seaSingleColour ? nullptr : &map.SeaPalettes.SelectedImage(),
        BuiltInLandPolygons(),
        settings.borders ? FindResource(kBorderListResource) : std::span<const std::uint8_t> {},
        map.FineData.IsEmpty() ? nullptr : &map.FineData,
    };
}

namespace {

// A line's segments, in pixels, sorted into the bands of rows their reach touches.
class BandedLines {
public:
    BandedLines(const std::vector<std::vector<CellPoint>>& lines, int scale, double width, TColor colour,
                int imageHeight, int bandRows)
        : m_width(width)
        , m_colour(PixelFromRgb(ColorToRGB(colour)))
        , m_bands(static_cast<std::size_t>((imageHeight + bandRows - 1) / bandRows))
    {
        const double reach = Reach();
        for (const auto& line : lines)
            for (std::size_t i = 0; i < line.size(); ++i) {
                const CellPoint a { line[i].x * scale, line[i].y * scale };
                const CellPoint b =
                    i + 1 < line.size() ? CellPoint { line[i + 1].x * scale, line[i + 1].y * scale } : a;
                const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
                const int y1 = std::min(imageHeight - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
                for (int band = y0 / bandRows; band <= y1 / bandRows && y0 <= y1; ++band)
                    m_bands[static_cast<std::size_t>(band)].push_back({ a, b });
            }
    }

    // Draws the lines over rows `top` on of `band` (rows of `width` pixels), band number `index`.
    // Each pixel takes the most any segment covers of it, so joins and crossings do not darken.
    void Draw(std::span<std::uint32_t> band, int width, int top, int index, std::vector<std::uint8_t>& covered) const
    {
        const auto& segments = m_bands[static_cast<std::size_t>(index)];
        if (segments.empty())
            return;
        const int rows = static_cast<int>(band.size()) / width;
        covered.assign(band.size(), 0);
        const double reach = Reach();
        for (const auto& [a, b] : segments) {
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
            const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
            const int y0 = std::max(top, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
            const int y1 = std::min(top + rows - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double share = LineCoverage(DistanceToSegment({ x + 0.5, y + 0.5 }, a, b), m_width);
                    std::uint8_t& cell = covered[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width)
                                                 + static_cast<std::size_t>(x)];
                    cell = std::max(cell, static_cast<std::uint8_t>(std::lround(std::min(share, 1.0) * 255)));
                }
        }
        for (std::size_t i = 0; i < band.size(); ++i)
            if (covered[i] != 0)
                band[i] = Mix(m_colour, covered[i], band[i], 255 - covered[i], 0, 0);
    }

private:
    [[nodiscard]] double Reach() const { return m_width / 2 + 0.5; }

    double m_width;
    std::uint32_t m_colour;
    std::vector<std::vector<std::pair<CellPoint, CellPoint>>> m_bands;
};

// Rows drawn together: the lines are drawn a band at a time, and the progress told between bands.
constexpr int kBandRows = 64;

// What every band of a map is drawn from: read only, shared by the threads that draw.
class BandPlan {
public:
    BandPlan(const ScaledMapSources& from, const MapSettings& settings, int pixelsPerCell,
             const ScaledMapOptions& options)
        : sources(from)
        , scale(pixelsPerCell)
        , colours(from, settings)
        , shaded(options.hillshade && settings.shading.enabled)
        , shading(settings.shading)
    {
        if (options.coastline)
            coast.emplace(ReadCoastLines(sources.land), scale, options.lineWidth, options.coastlineColour, Height(),
                          kBandRows);
        if (settings.borders)
            borders.emplace(ReadBorderLines(sources.borderList), scale, options.lineWidth, settings.borderColour,
                            Height(), kBandRows);
    }
    [[nodiscard]] int Width() const { return kWorkWidth * scale; }
    [[nodiscard]] int Height() const { return kWorkHeight * scale; }
    [[nodiscard]] int Bands() const { return (Height() + kBandRows - 1) / kBandRows; }
    [[nodiscard]] int RowsOf(int band) const { return std::min(kBandRows, Height() - band * kBandRows); }

    const ScaledMapSources& sources;
    int scale;
    PixelColours colours;
    bool shaded;
    ReliefShading shading;
    std::optional<BandedLines> coast, borders;
};

// One thread's drawing: its own scanners and rows of heights, for the bands it is given in order.
class BandDrawer {
public:
    explicit BandDrawer(const BandPlan& plan)
        : m_plan(plan)
        , m_coverage(plan.sources.land, plan.scale)
        , m_japan(Width())
        , m_foreign(Width())
        , m_sea(Width())
        , m_rowHeights(Width(), 0.0)
    {
        // Shaded, the colours take their heights from the rows the shading reads.
        if (plan.colours.NeedHeight() || plan.shaded)
            m_heights.emplace(HeightCells(plan.sources), plan.scale);
        if (plan.shaded)
            m_shade.emplace(*m_heights, plan.shading);
    }

    // Band `index` into `band`, RowsOf(index) rows of Width() pixels.
    void Draw(int index, std::span<std::uint32_t> band)
    {
        const int top = index * kBandRows;
        const int rows = m_plan.RowsOf(index);
        const std::size_t width = Width();
        const PixelColours& colours = m_plan.colours;
        m_coverage.SkipTo(top);
        for (int y = top; y < top + rows; ++y) {
            m_coverage.NextRow(m_japan, m_foreign, m_sea);
            std::span<const double> heights = m_rowHeights;
            if (m_shade && colours.NeedHeight())
                heights = m_shade->HeightRow(y);
            else if (colours.NeedHeight())
                m_heights->Row(y, m_rowHeights);
            const std::span pixels = band.subspan(static_cast<std::size_t>(y - top) * width, width);
            for (std::size_t x = 0; x < width; ++x) {
                const double h = heights[x];
                // Shares of a pixel that two classes split may round to one more than the whole.
                const int j = m_japan[x];
                const int f = std::min<int>(m_foreign[x], 255 - j);
                if (m_sea[x] == 255)
                    pixels[x] = colours.Sea(h);
                else if (j == 255 || f == 255)
                    pixels[x] = j == 255 ? colours.Japan(h) : colours.Foreign(h);
                else
                    pixels[x] = Mix(colours.Japan(h), j, colours.Foreign(h), f, colours.Sea(h), 255 - j - f);
            }
            if (m_shade)
                m_shade->ShadeRow(y, pixels);
        }
        const std::span drawn = band.first(static_cast<std::size_t>(rows) * width);
        if (m_plan.coast)
            m_plan.coast->Draw(drawn, m_plan.Width(), top, index, m_covered);
        if (m_plan.borders)
            m_plan.borders->Draw(drawn, m_plan.Width(), top, index, m_covered);
    }

private:
    [[nodiscard]] std::size_t Width() const { return static_cast<std::size_t>(m_plan.Width()); }

    const BandPlan& m_plan;
    LandCoverage m_coverage;
    std::vector<std::uint8_t> m_japan, m_foreign, m_sea;
    std::vector<double> m_rowHeights;
    std::optional<ScaledHeights> m_heights;
    std::optional<ScaledShading> m_shade;
    std::vector<std::uint8_t> m_covered;
};

// Bands drawn on several threads, thread t taking bands t, t + threads, ..., each drawing ahead
// into a ring of two slots a thread while the bands are taken in order.
class BandPipeline {
public:
    BandPipeline(const BandPlan& plan, unsigned threads)
        : m_plan(plan)
        , m_slots(2 * threads)
    {
        for (Slot& slot : m_slots)
            slot.pixels.resize(static_cast<std::size_t>(plan.Width()) * kBandRows);
        for (unsigned t = 0; t < threads; ++t)
            m_threads.emplace_back([this, t, threads] { Work(static_cast<int>(t), static_cast<int>(threads)); });
    }

    ~BandPipeline()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    BandPipeline(const BandPipeline&) = delete;
    BandPipeline& operator=(const BandPipeline&) = delete;

    // Band `index` once drawn; raises what its drawing raised.
    std::span<const std::uint32_t> Wait(int index)
    {
        std::unique_lock lock(m_mutex);
        Slot& slot = SlotOf(index);
        m_changed.wait(lock, [&] { return slot.ready || m_error; });
        if (m_error)
            std::rethrow_exception(m_error);
        return slot.pixels;
    }

    // Band `index` is taken: its slot is free for the band a ring further on.
    void Release(int index)
    {
        {
            const std::lock_guard lock(m_mutex);
            SlotOf(index).ready = false;
            m_taken = index + 1;
        }
        m_changed.notify_all();
    }

private:
    struct Slot {
        std::vector<std::uint32_t> pixels;
        bool ready { false };
    };

    Slot& SlotOf(int index) { return m_slots[static_cast<std::size_t>(index) % m_slots.size()]; }

    void Work(int first, int step)
    {
        try {
            BandDrawer drawer(m_plan);
            for (int index = first; index < m_plan.Bands(); index += step) {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock,
                                   [&] { return m_stopping || index - m_taken < static_cast<int>(m_slots.size()); });
                    if (m_stopping)
                        return;
                }
                // The slot is this thread's alone until it is marked ready.
                drawer.Draw(index, SlotOf(index).pixels);
                {
                    const std::lock_guard lock(m_mutex);
                    SlotOf(index).ready = true;
                }
                m_changed.notify_all();
            }
        } catch (...) {
            {
                const std::lock_guard lock(m_mutex);
                if (!m_error)
                    m_error = std::current_exception();
            }
            m_changed.notify_all();
        }
    }

    const BandPlan& m_plan;
    std::vector<Slot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_taken { 0 }; // bands taken so far
    bool m_stopping { false };
    std::exception_ptr m_error;
    std::vector<std::thread> m_threads;
};

} // namespace

bool DrawScaledMapRows(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                       const ScaledMapOptions& options, const ScaledRowSink& sink,
                       const std::function<bool(double)>& progress)
{
    const BandPlan plan(sources, settings, scale, options);
    const unsigned threads =
        std::min<unsigned>(options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency()),
                           static_cast<unsigned>(plan.Bands()));
    const auto rowWidth = static_cast<std::size_t>(plan.Width());
    // Hands band `index`, drawn, to the sink a row at a time.
    const auto emit = [&](int index, std::span<const std::uint32_t> band) {
        const int top = index * kBandRows;
        for (int y = top; y < top + plan.RowsOf(index); ++y)
            sink(y, band.subspan(static_cast<std::size_t>(y - top) * rowWidth, rowWidth));
    };
    const auto goOn = [&](int index) {
        return !progress || progress(static_cast<double>(index * kBandRows) / plan.Height());
    };
    if (threads <= 1) {
        BandDrawer drawer(plan);
        std::vector<std::uint32_t> band(rowWidth * kBandRows);
        for (int index = 0; index < plan.Bands(); ++index) {
            if (!goOn(index))
                return false;
            drawer.Draw(index, band);
            emit(index, band);
        }
    } else {
        BandPipeline pipeline(plan, threads);
        for (int index = 0; index < plan.Bands(); ++index) {
            if (!goOn(index))
                return false;
            emit(index, pipeline.Wait(index));
            pipeline.Release(index);
        }
    }
    return !progress || progress(1.0);
}

bool DrawScaledMapRows(const OrvaneMap& map, const MapSettings& settings, int scale, const ScaledMapOptions& options,
                       const ScaledRowSink& sink, const std::function<bool(double)>& progress)
{
    return DrawScaledMapRows(ScaledMapSourcesOf(map, settings), settings, scale, options, sink, progress);
}

void DrawScaledShadeLayerRows(const ScaledMapSources& sources, const ReliefShading& shading, int scale,
                              const ScaledLayerSink& sink)
{
    const ScaledHeights heights(HeightCells(sources), scale);
    ScaledShading shade(heights, shading);
    std::vector<std::uint8_t> values(static_cast<std::size_t>(heights.Width()));
    for (int y = 0; y < heights.Height(); ++y) {
        shade.LayerRow(y, values);
        sink(y, values);
    }
}

void DrawScaledShadeLayerRows(const OrvaneMap& map, const ReliefShading& shading, int scale,
                              const ScaledLayerSink& sink)
{
    ScaledMapSources heights;
    heights.heights = &map.MapData;
    heights.fineHeights = map.FineData.IsEmpty() ? nullptr : &map.FineData;
    DrawScaledShadeLayerRows(heights, shading, scale, sink);
}

Bitmap DrawScaledMap(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                     const ScaledMapOptions& options, const std::function<bool(double)>& progress)
{
    Bitmap image(kWorkWidth * scale, kWorkHeight * scale, PixelFormat::k32Bit);
    const auto copyRow = [&image](int y, std::span<const std::uint32_t> pixels) {
        std::ranges::copy(pixels, image.Row32(y).begin());
    };
    if (!DrawScaledMapRows(sources, settings, scale, options, copyRow, progress))
        return {};
    return image;
}

Bitmap DrawScaledMap(const ScaledMapSources& sources, const MapSettings& settings, int scale, double borderWidth,
                     const std::function<bool(double)>& progress)
{
    return DrawScaledMap(sources, settings, scale, ScaledMapOptions { .lineWidth = borderWidth }, progress);
}

Bitmap DrawScaledMap(const OrvaneMap& map, const MapSettings& settings, int scale, double borderWidth,
                     const std::function<bool(double)>& progress)
{
    return DrawScaledMap(map, settings, scale, ScaledMapOptions { .lineWidth = borderWidth }, progress);
}

Bitmap DrawScaledMap(const OrvaneMap& map, const MapSettings& settings, int scale, const ScaledMapOptions& options,
                     const std::function<bool(double)>& progress)
{
    return DrawScaledMap(ScaledMapSourcesOf(map, settings), settings, scale, options, progress);
}

} // namespace orvane
