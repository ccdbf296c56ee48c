// Timings of the map pipeline: start-up, each pass, the reduction, PNG encoding and a whole
// create-and-save, beside a plain copy of a work image's worth of bytes.
#include "orvane_map.h"
#include "png_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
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
    const char* overridden = std::getenv("ORVANE_SHARED_DATA");
    const std::filesystem::path real = std::filesystem::path(overridden ? overridden : ORVANE_SHARED_DATA_DIR) / "JapanMap.dat";
    if (std::filesystem::is_regular_file(real))
        return real.string();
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

void DrawSeaGradient(benchmark::State& state)
{
    for (auto _ : state)
        Shared().map->DrawSea(kGradient);
}
BENCHMARK(DrawSeaGradient);

void DrawSeaSingle(benchmark::State& state)
{
    for (auto _ : state)
        Shared().map->DrawSea(kSingle);
}
BENCHMARK(DrawSeaSingle);

void DrawLandGradient(benchmark::State& state)
{
    for (auto _ : state)
        Shared().map->DrawLand(kGradient);
}
BENCHMARK(DrawLandGradient);

void DrawLandSingle(benchmark::State& state)
{
    for (auto _ : state)
        Shared().map->DrawLand(MapSettings {});
}
BENCHMARK(DrawLandSingle);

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

void EncodeBaseImage(benchmark::State& state)
{
    Shared().map->CreateMap(kGradient);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        EncodePng(Shared().map->BaseBitmap, [&](std::span<const std::uint8_t> chunk) { bytes += chunk.size(); });
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(EncodeBaseImage);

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
