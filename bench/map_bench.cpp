// Timings of the map pipeline: start-up in its parts, each pass, the reduction, PNG encoding and
// a whole create-and-save, beside a plain copy of a work image's worth of bytes; zlib and our
// deflate encoder side by side on the maps.
#include "bench_grid.h"
#include "map/orvane_map.h"
#include "map/passes/relief_shading.h"
#include "png/deflate.h"
#include "png/png_writer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace orvane;

using bench::GridPath;

struct Fixture {
    RecordingReporter reporter;
    std::unique_ptr<OrvaneMap> map = std::make_unique<OrvaneMap>(reporter);
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvane-bench";
    Fixture()
    {
        std::filesystem::create_directories(folder);
        map->FormCreate(folder.string(), GridPath());
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// The window's designed defaults, and the same with both gradients.
constexpr MapSettings kDefault {};
constexpr MapSettings kGradient { .landSingleColour = false };
constexpr MapSettings kSingle { .seaSingleColour = true };

void CopyBaseline(benchmark::State& state)
{
    const std::vector<std::uint32_t> from(kGridCells, 0x12345678);
    std::vector<std::uint32_t> to(kGridCells);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.size() * sizeof(std::uint32_t)));
}
BENCHMARK(CopyBaseline);

void DrawSea(benchmark::State& state, MapSettings settings)
{
    for (auto _ : state)
        Shared().map->DrawSea(settings);
}
BENCHMARK_CAPTURE(DrawSea, gradient, kGradient);
BENCHMARK_CAPTURE(DrawSea, single, kSingle);

void DrawLand(benchmark::State& state, MapSettings settings)
{
    for (auto _ : state)
        Shared().map->DrawLand(settings);
}
BENCHMARK_CAPTURE(DrawLand, gradient, kGradient);
BENCHMARK_CAPTURE(DrawLand, single, kDefault);

void ShadeRelief(benchmark::State& state)
{
    const ReliefShading shading { .enabled = true };
    for (auto _ : state)
        orvane::ShadeRelief(Shared().map->WorkBitmap, Shared().map->MapData, shading);
}
BENCHMARK(ShadeRelief);

void DrawBorders(benchmark::State& state)
{
    for (auto _ : state)
        Shared().map->DrawBorders(0x0000FF);
}
BENCHMARK(DrawBorders);

void Reduce(benchmark::State& state)
{
    for (auto _ : state)
        Shared().map->ReduceWorkImage();
}
BENCHMARK(Reduce);

// Encoding cost depends on the content, so each map is encoded as the window would save it.
void EncodeBaseImage(benchmark::State& state, MapSettings settings)
{
    Shared().map->CreateMap(settings);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        EncodePng(Shared().map->BaseBitmap, [&](std::span<const std::uint8_t> chunk) { bytes += chunk.size(); });
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(EncodeBaseImage, default_map, kDefault);
BENCHMARK_CAPTURE(EncodeBaseImage, gradient_map, kGradient);

// The compressor alone, zlib against our encoder, on the image data of real maps fed one filtered
// row a call as the PNG writer feeds it: Deflate/<map>/<shown|full>/<zlib|ours>. Run with
// --benchmark_enable_random_interleaving=true to interleave the two under the same load.
struct FilteredImage {
    std::vector<std::uint8_t> bytes;
    std::size_t row = 0;
};

FilteredImage Filtered(const Bitmap& image)
{
    FilteredImage filtered;
    ForEachFilteredRow(image, [&](std::span<const std::uint8_t> row) {
        filtered.bytes.insert(filtered.bytes.end(), row.begin(), row.end());
        filtered.row = row.size();
    });
    return filtered;
}

void DeflateWithZlib(benchmark::State& state, const FilteredImage& image)
{
    std::array<std::uint8_t, kMaxIdatSize> buffer;
    for (auto _ : state) {
        z_stream stream {};
        deflateInit2(&stream, 7, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        std::size_t written = 0;
        const auto run = [&](const std::uint8_t* bytes, std::size_t size, int flush) {
            stream.next_in = const_cast<std::uint8_t*>(bytes);
            stream.avail_in = static_cast<uInt>(size);
            int result = Z_OK;
            do {
                stream.next_out = buffer.data();
                stream.avail_out = static_cast<uInt>(buffer.size());
                result = deflate(&stream, flush);
                written += buffer.size() - stream.avail_out;
            } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        };
        for (std::size_t at = 0; at < image.bytes.size(); at += image.row)
            run(image.bytes.data() + at, image.row, Z_NO_FLUSH);
        run(nullptr, 0, Z_FINISH);
        deflateEnd(&stream);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.bytes.size()));
}

void DeflateWithOurs(benchmark::State& state, const FilteredImage& image)
{
    for (auto _ : state) {
        std::size_t written = 0;
        ZlibEncoder encoder([&written](std::span<const std::uint8_t> bytes) { written += bytes.size(); });
        for (std::size_t at = 0; at < image.bytes.size(); at += image.row)
            encoder.Write(std::span(image.bytes).subspan(at, image.row));
        encoder.Finish();
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.bytes.size()));
}

bool RegisterDeflateTable()
{
    struct NamedSettings {
        const char* name;
        MapSettings settings;
    };
    static const NamedSettings kMaps[] = {
        { "default", kDefault },
        { "gradient", kGradient },
        { "gradient_palette_1", { .landSingleColour = false, .landPalette = 1, .seaPalette = 1 } },
    };
    // Filled before the benchmarks run and kept until the end of the program.
    static std::vector<std::unique_ptr<FilteredImage>> images;
    for (const NamedSettings& map : kMaps) {
        for (const bool full : { false, true }) {
            const std::string name = std::string("Deflate/") + map.name + (full ? "/full" : "/shown");
            FilteredImage* image = images.emplace_back(std::make_unique<FilteredImage>()).get();
            const MapSettings settings = map.settings;
            // Drawn when first needed, so that a filter that leaves these out costs nothing.
            const auto ensure = [image, settings, full] {
                if (image->bytes.empty()) {
                    Shared().map->CreateMap(settings);
                    *image = Filtered(full ? Shared().map->WorkBitmap : Shared().map->BaseBitmap);
                }
                return image;
            };
            benchmark::RegisterBenchmark((name + "/zlib").c_str(), [ensure](benchmark::State& state) {
                DeflateWithZlib(state, *ensure());
            })->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((name + "/ours").c_str(), [ensure](benchmark::State& state) {
                DeflateWithOurs(state, *ensure());
            })->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}

// Registered before main, as the benchmarks declared with BENCHMARK are.
[[maybe_unused]] const bool kDeflateTableRegistered = RegisterDeflateTable();

void CreateMap(benchmark::State& state)
{
    const MapSettings settings { .landSingleColour = false, .borders = true };
    for (auto _ : state)
        Shared().map->CreateMap(settings);
}
BENCHMARK(CreateMap);

void CreateAndSave(benchmark::State& state)
{
    const MapSettings settings { .landSingleColour = false, .borders = true };
    for (auto _ : state) {
        Shared().map->CreateMap(settings);
        Shared().map->SaveUserMap();
    }
}
BENCHMARK(CreateAndSave);

// Start-up in its parts: the built-in palettes decoded, the grid read, and the whole of it; then
// what the first map adds: the land mask decoded and the two images made.
void StartUpDecodeResources(benchmark::State& state)
{
    for (auto _ : state) {
        for (const char* name : { "LandPalette01", "LandPalette02", "SeaPalette01", "SeaPalette02" }) {
            Bitmap image;
            benchmark::DoNotOptimize(LoadPngResource(image, name));
        }
    }
}
BENCHMARK(StartUpDecodeResources);

void StartUpLoadGrid(benchmark::State& state)
{
    const std::string grid = GridPath();
    RecordingReporter reporter;
    auto map = std::make_unique<OrvaneMap>(reporter);
    for (auto _ : state)
        benchmark::DoNotOptimize(map->LoadMapFile(grid));
}
BENCHMARK(StartUpLoadGrid);

void StartUp(benchmark::State& state)
{
    const std::string grid = GridPath();
    const std::string folder = Shared().folder.string();
    for (auto _ : state) {
        RecordingReporter reporter;
        auto map = std::make_unique<OrvaneMap>(reporter);
        map->FormCreate(folder, grid);
        benchmark::DoNotOptimize(map->LandPalettes.Count());
    }
}
BENCHMARK(StartUp);

void FirstMapDecodeLandMask(benchmark::State& state)
{
    for (auto _ : state) {
        Bitmap mask;
        benchmark::DoNotOptimize(LoadPngResource(mask, "Japan1960"));
    }
}
BENCHMARK(FirstMapDecodeLandMask);

void FirstMapAllocateImages(benchmark::State& state)
{
    for (auto _ : state) {
        const Bitmap base(kBaseWidth, kBaseHeight, PixelFormat::k32Bit);
        const Bitmap work(kWorkWidth, kWorkHeight, PixelFormat::k32Bit);
        benchmark::DoNotOptimize(base.Row32(0).data());
        benchmark::DoNotOptimize(work.Row32(0).data());
    }
}
BENCHMARK(FirstMapAllocateImages);

} // namespace

BENCHMARK_MAIN();
