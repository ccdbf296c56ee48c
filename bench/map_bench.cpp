// Timings of the map pipeline: start-up in its parts, each pass, the reduction, PNG encoding and
// a whole create-and-save, beside a plain copy of a work image's worth of bytes.
#include "file_io.h"
#include "orvane_map.h"
#include "png_writer.h"
#include "relief_shading.h"
#include "shared_data.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace orvane;

// The shared real grid when it is there, else a made-up relief of the same size.
std::string GridPath()
{
    if (const auto real = test::SharedDataFile("JapanMap.dat"))
        return *real;
    const std::filesystem::path made = std::filesystem::temp_directory_path() / "orvane-bench-grid.dat";
    std::vector<char> bytes(kGridFileSize);
    for (std::size_t i = 0; i < kGridCells; ++i) {
        const double x = static_cast<double>(i % kGridWidth), y = static_cast<double>(i / kGridWidth);
        const auto h = static_cast<std::int16_t>(3000 * std::sin(x / 37) * std::cos(y / 53) - 1500);
        bytes[2 * i] = static_cast<char>(h & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(h >> 8 & 0xFF);
    }
    std::ofstream(made, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return made.string();
}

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

// Start-up in its parts: the built-in images decoded, the grid read, the two images allocated,
// and the whole of it.
void StartUpDecodeResources(benchmark::State& state)
{
    for (auto _ : state) {
        for (const char* name : { "Japan1960", "LandPalette01", "LandPalette02", "SeaPalette01", "SeaPalette02" }) {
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

void StartUpAllocateImages(benchmark::State& state)
{
    for (auto _ : state) {
        const Bitmap base(kBaseWidth, kBaseHeight, PixelFormat::k32Bit);
        const Bitmap work(kWorkWidth, kWorkHeight, PixelFormat::k32Bit);
        benchmark::DoNotOptimize(base.Row32(0).data());
        benchmark::DoNotOptimize(work.Row32(0).data());
    }
}
BENCHMARK(StartUpAllocateImages);

void StartUp(benchmark::State& state)
{
    const std::string grid = GridPath();
    const std::string folder = Shared().folder.string();
    for (auto _ : state) {
        RecordingReporter reporter;
        auto map = std::make_unique<OrvaneMap>(reporter);
        map->FormCreate(folder, grid);
        benchmark::DoNotOptimize(map->JapanBitmap.Width());
    }
}
BENCHMARK(StartUp);

} // namespace

BENCHMARK_MAIN();
