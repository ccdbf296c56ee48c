#include "map/scaled_map.h"

#include "core/processors.h"

#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "grid/scaled_heights.h"
#include "map/lakes.h"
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
#include <stdexcept>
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
            m_land = sources.landHeights ? *sources.landHeights
                                         : HeightPaletteOfEntries(EntriesOf(*sources.landPalette), PaletteKind::kLand);
        if (m_seaByDepth)
            m_byDepth = sources.seaHeights ? *sources.seaHeights
                                           : HeightPaletteOfEntries(EntriesOf(*sources.seaPalette), PaletteKind::kSea);
    }
    [[nodiscard]] bool NeedHeight() const { return m_landByHeight || m_seaByDepth; }
    [[nodiscard]] std::uint32_t Japan(double h) const { return m_landByHeight ? ColourAtMetres(m_land, h) : m_japan; }
    [[nodiscard]] std::uint32_t Foreign(double h) const
    {
        return m_landByHeight ? ColourAtMetres(m_land, h) : m_foreign;
    }
    // At or above 0 m the shallowest colour.
    [[nodiscard]] std::uint32_t Sea(double h) const { return m_seaByDepth ? ColourAtMetres(m_byDepth, -h) : m_sea; }
    // Lakes, whatever their surface's height: the sea's colour, or its shallowest entry.
    [[nodiscard]] std::uint32_t Lake() const { return m_seaByDepth ? m_byDepth.byMetre[0] : m_sea; }

private:
    bool m_landByHeight;
    bool m_seaByDepth;
    std::uint32_t m_japan, m_foreign, m_sea;
    HeightPalette m_land;
    HeightPalette m_byDepth;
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

// The same with a fourth colour.
std::uint32_t Mix(std::uint32_t a, int wa, std::uint32_t b, int wb, std::uint32_t c, int wc, std::uint32_t d, int wd)
{
    const int total = wa + wb + wc + wd;
    std::uint32_t pixel = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int sum = static_cast<int>(a >> shift & 0xFF) * wa + static_cast<int>(b >> shift & 0xFF) * wb
            + static_cast<int>(c >> shift & 0xFF) * wc + static_cast<int>(d >> shift & 0xFF) * wd;
        pixel |= static_cast<std::uint32_t>((sum + total / 2) / total) << shift;
    }
    return pixel;
}

} // namespace

std::vector<GridCells> HeightLayers(const ScaledMapSources& sources)
{
    std::vector<GridCells> layers;
    if (sources.regionHeights && !sources.regionHeights->IsEmpty())
        layers.push_back(sources.regionHeights->Cells());
    layers.push_back(sources.fineHeights ? sources.fineHeights->Cells() : CellsOf(*sources.heights));
    return layers;
}

ScaledMapSources ScaledMapSourcesOf(const OrvaneMap& map, const MapSettings& settings)
{
    return {
        &map.MapData,
        settings.landSingleColour ? nullptr : &map.LandPalettes.SelectedImage(),
        settings.seaSingleColour ? nullptr : &map.SeaPalettes.SelectedImage(),
        BuiltInLandPolygons(),
        settings.borders ? FindResource(kBorderListResource) : std::span<const std::uint8_t> {},
        map.FineData.IsEmpty() ? nullptr : &map.FineData,
        InstalledLakes(map.AppDir),
        BuiltInCountryBorders(),
        settings.landSingleColour ? nullptr : map.LandPalettes.SelectedHeights(),
        settings.seaSingleColour ? nullptr : map.SeaPalettes.SelectedHeights(),
        map.RegionData.IsEmpty() ? nullptr : &map.RegionData,
    };
}

namespace {

// Rows drawn together: the lines are drawn a band at a time, and the progress told between bands.
constexpr int kBandRows = 64;

// What every band of a map is drawn from: read only, shared by the threads that draw.
class BandPlan {
public:
    BandPlan(const ScaledMapSources& from, const MapSettings& settings, const FrameView& frameView,
             const ScaledMapOptions& options)
        : sources(from)
        , view(frameView)
        , colours(from, settings)
        , shaded(options.hillshade && settings.shading.enabled)
        , shading(settings.shading)
    {
        if (!options.lines)
            return;
        if (options.coastline) {
            std::vector<Polyline> lines = ReadCoastLines(sources.land);
            for (Polyline& line : ReadCoastLines(sources.lakes))
                lines.push_back(std::move(line));
            coast.emplace(lines, view, options.lineWidth, options.coastlineColour, kBandRows);
        }
        if (options.countryBorders)
            countries.emplace(std::vector<Polyline>(sources.countryBorders.begin(), sources.countryBorders.end()), view,
                              options.lineWidth, options.countryBorderColour, kBandRows);
        if (settings.borders)
            borders.emplace(ReadBorderLines(sources.borderList), view, options.lineWidth, settings.borderColour,
                            kBandRows);
    }
    [[nodiscard]] int Width() const { return view.width; }
    [[nodiscard]] int Height() const { return view.height; }
    [[nodiscard]] int Bands() const { return (Height() + kBandRows - 1) / kBandRows; }
    [[nodiscard]] int RowsOf(int band) const { return std::min(kBandRows, Height() - band * kBandRows); }

    const ScaledMapSources& sources;
    FrameView view;
    PixelColours colours;
    bool shaded;
    ReliefShading shading;
    std::optional<LineRaster> coast, countries, borders;
};

// One thread's drawing: its own scanners and rows of heights, for the bands it is given in order.
class BandDrawer {
public:
    explicit BandDrawer(const BandPlan& plan)
        : m_plan(plan)
        , m_coverage(plan.sources.land, plan.view, plan.sources.lakes)
        , m_japan(Width())
        , m_foreign(Width())
        , m_sea(Width())
        , m_lake(Width())
        , m_rowHeights(Width(), 0.0)
    {
        // Shaded, the colours take their heights from the rows the shading reads.
        if (plan.colours.NeedHeight() || plan.shaded)
            m_heights.emplace(HeightLayers(plan.sources), plan.view);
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
            m_coverage.NextRow(m_japan, m_foreign, m_sea, m_lake);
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
                if (m_lake[x] != 0)
                    pixels[x] = Mix(colours.Japan(h), j, colours.Foreign(h), f, colours.Sea(h), m_sea[x],
                                    colours.Lake(), m_lake[x]);
                else if (m_sea[x] == 255)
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
        for (const auto* lines : { &m_plan.coast, &m_plan.countries, &m_plan.borders })
            if (*lines)
                (*lines)->Draw(drawn, top, index, m_covered);
    }

private:
    [[nodiscard]] std::size_t Width() const { return static_cast<std::size_t>(m_plan.Width()); }

    const BandPlan& m_plan;
    LandCoverage m_coverage;
    std::vector<std::uint8_t> m_japan, m_foreign, m_sea, m_lake;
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
    return DrawMapViewRows(sources, settings, FrameView::AtScale(scale), options, sink, progress);
}

bool DrawMapViewRows(const ScaledMapSources& sources, const MapSettings& settings, const FrameView& view,
                     const ScaledMapOptions& options, const ScaledRowSink& sink,
                     const std::function<bool(double)>& progress)
{
    if (!view.IsValid())
        throw std::invalid_argument("a view of the map has pixels and a span of cells");
    const BandPlan plan(sources, settings, view, options);
    const unsigned threads = std::min<unsigned>(options.threads != 0 ? options.threads : UsableProcessors(),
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
    DrawShadeLayerRows(sources, shading, FrameView::AtScale(scale), sink);
}

void DrawShadeLayerRows(const ScaledMapSources& sources, const ReliefShading& shading, const FrameView& view,
                        const ScaledLayerSink& sink)
{
    const ScaledHeights heights(HeightLayers(sources), view);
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
    DrawShadeLayerRows(map, shading, FrameView::AtScale(scale), sink);
}

void DrawShadeLayerRows(const OrvaneMap& map, const ReliefShading& shading, const FrameView& view,
                        const ScaledLayerSink& sink)
{
    ScaledMapSources heights;
    heights.heights = &map.MapData;
    heights.fineHeights = map.FineData.IsEmpty() ? nullptr : &map.FineData;
    heights.regionHeights = map.RegionData.IsEmpty() ? nullptr : &map.RegionData;
    DrawShadeLayerRows(heights, shading, view, sink);
}

Bitmap DrawMapView(const ScaledMapSources& sources, const MapSettings& settings, const FrameView& view,
                   const ScaledMapOptions& options, const std::function<bool(double)>& progress)
{
    Bitmap image(view.width, view.height, PixelFormat::k32Bit);
    const auto copyRow = [&image](int y, std::span<const std::uint32_t> pixels) {
        std::ranges::copy(pixels, image.Row32(y).begin());
    };
    if (!DrawMapViewRows(sources, settings, view, options, copyRow, progress))
        return {};
    return image;
}

Bitmap DrawScaledMap(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                     const ScaledMapOptions& options, const std::function<bool(double)>& progress)
{
    return DrawMapView(sources, settings, FrameView::AtScale(scale), options, progress);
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
