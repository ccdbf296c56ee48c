// Maps for the engine's tests: a map on a folder of its own, and one whose palettes name their
// entries, for the tests of the sea and land passes.
#pragma once

#include "map/orvane_map.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvane::test {

// Palettes whose entries are told apart by their words: sea entry i is 0x800000ii, land entry i
// is 0x4000ii00, so a pixel names the entry it came from, fourth byte included.
constexpr std::uint32_t SeaEntry(int i) { return 0x80000000u | static_cast<std::uint32_t>(i); }
constexpr std::uint32_t LandEntry(int i) { return 0x40000000u | static_cast<std::uint32_t>(i) << 8; }

inline Bitmap MarkedPalette(std::uint32_t (*entry)(int))
{
    Bitmap palette(kPaletteWidth, kPaletteHeight, PixelFormat::k32Bit);
    for (int i = 0; i < kPaletteWidth; ++i)
        palette.Row32(0)[static_cast<std::size_t>(i)] = entry(i);
    return palette;
}

// A map made with FormCreate on a temporary folder of its own, which is its program's folder.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override { m_map->FormCreate(m_dir.Path().string()); }

    test::TempDir m_dir;
    RecordingReporter m_reporter;
    std::unique_ptr<OrvaneMap> m_map = std::make_unique<OrvaneMap>(m_reporter);
};

class MapPassTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        m_map->LoadLandMask();
        m_map->SeaPalettes = PaletteList();
        m_map->SeaPalettes.Append("sea", MarkedPalette(SeaEntry));
        m_map->SeaPalettes.Select(0);
        m_map->LandPalettes = PaletteList();
        m_map->LandPalettes.Append("land", MarkedPalette(LandEntry));
        m_map->LandPalettes.Select(0);
    }
    [[nodiscard]] std::uint32_t Pixel(int x, int y) const
    {
        return m_map->WorkBitmap.Row32(y)[static_cast<std::size_t>(x)];
    }
    void SetMask(int x, int y, std::uint8_t value) { m_map->JapanBitmap.Row8(y)[static_cast<std::size_t>(x)] = value; }
};

} // namespace orvane::test
