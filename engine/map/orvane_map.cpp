#include "map/orvane_map.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "map/passes/border_overlay.h"
#include "core/file_io.h"
#include "grid/grid_location.h"
#include "png/png_writer.h"
#include "map/passes/reduction.h"
#include "map/passes/relief_shading.h"
#include "map/resources.h"
#include "map/passes/sea_pass.h"
#include "map/world_file.h"

#include <array>
#include <filesystem>

namespace orvane {
namespace {

constexpr std::array kLandPaletteNames = { "LandPalette01", "LandPalette02" };
constexpr std::array kSeaPaletteNames = { "SeaPalette01", "SeaPalette02" };

template <std::size_t N>
void LoadBuiltInPalettes(PaletteList& list, const std::array<const char*, N>& names)
{
    for (const char* name : names) {
        Bitmap image;
        // A palette that fails to load is left out without a word.
        if (LoadPngResource(image, name) && image.Format() == PixelFormat::k32Bit && image.Width() >= kPaletteWidth)
            list.Append(name, std::move(image));
    }
    if (list.Count() > 0)
        list.Select(0);
}

// The settings name items of the pickers; an index the list does not hold selects nothing, and the
// pass that needs the palette then raises the list-index error.
void SelectItem(PaletteList& list, int index) { list.Select(index >= 0 && index < list.Count() ? index : -1); }

} // namespace

GridLoad OrvaneMap::FormCreate(const std::string& appDir, const std::string& gridPath)
{
    Repaint_OK = false;
    AppDir = appDir;
    const GridLoad grid = gridPath.empty() ? LoadMapData() : LoadGridFile(gridPath);
    LoadPalettes();
    // The images come with the first map (PrepareImages): until then there is nothing to show.
    BaseBitmap = Bitmap();
    WorkBitmap = Bitmap();
    // So does the land mask, which only the single-colour land pass reads.
    JapanBitmap = Bitmap();
    m_landMaskLoaded = false;
    return grid;
}

void OrvaneMap::FormDestroy()
{
    BaseBitmap = Bitmap();
    WorkBitmap = Bitmap();
    JapanBitmap = Bitmap();
    FreePalettes();
}

std::string OrvaneMap::UserMapPath() const { return AppDir + "/UserMap.png"; }

GridLoad OrvaneMap::LoadMapData()
{
    const std::string found = FindGridFile(AppDir);
    return found.empty() ? GridLoad::kMissing : LoadMapFile(found);
}

GridLoad OrvaneMap::LoadMapFile(const std::string& path)
{
    if (!FileExists(path))
        return GridLoad::kMissing;
    MapDataFile = path;
    FineData = FineGrid();
    try {
        // The whole file is read before any cell is set, so a failed read leaves the grid at 0.
        MapData.Assign(ReadWholeFile(path, kGridFileSize));
        return GridLoad::kLoaded;
    } catch (const std::exception& error) {
        m_reporter.ShowMessage(error.what());
        return GridLoad::kUnreadable;
    }
}

GridLoad OrvaneMap::LoadGridFile(const std::string& path)
{
    if (!FileExists(path))
        return GridLoad::kMissing;
    MapDataFile = path;
    FineData = FineGrid();
    try {
        // One byte past the largest grid tells a longer file from it.
        const std::vector<std::uint8_t> bytes = ReadWholeFile(path, GridFileSizeAtScale(kMaxGridScale) + 1);
        const int scale = GridScaleOfSize(bytes.size());
        if (scale == 0) {
            std::error_code error;
            const auto size = std::filesystem::file_size(path, error);
            throw Error(GridSizeFault(path, error ? bytes.size() : size));
        }
        if (scale == 1) {
            MapData.Assign(bytes);
            return GridLoad::kLoaded;
        }
        FineGrid fine(bytes, scale);
        AverageToMap(fine.Cells(), MapData);
        FineData = std::move(fine);
        return GridLoad::kLoaded;
    } catch (const std::exception& error) {
        m_reporter.ShowMessage(error.what());
        return GridLoad::kUnreadable;
    }
}

void OrvaneMap::LoadPalettes()
{
    LoadBuiltInPalettes(LandPalettes, kLandPaletteNames);
    LoadBuiltInPalettes(SeaPalettes, kSeaPaletteNames);
}

void OrvaneMap::FreePalettes()
{
    LandPalettes.FreeImages();
    SeaPalettes.FreeImages();
}

int OrvaneMap::ImportPalette(PaletteKind kind, const std::string& path)
{
    return ImportPaletteFile(Palettes(kind), kind, path, &m_reporter);
}

void OrvaneMap::LoadLandMask()
{
    if (m_landMaskLoaded)
        return;
    m_landMaskLoaded = true;
    // Without the mask the single-colour land pass reports the missing rows when it runs.
    (void)LoadPngResource(JapanBitmap, "Japan1960");
}

void OrvaneMap::PrepareImages()
{
    if (BaseBitmap.IsEmpty())
        BaseBitmap = Bitmap(kBaseWidth, kBaseHeight, PixelFormat::k32Bit);
    if (WorkBitmap.IsEmpty())
        WorkBitmap = Bitmap(kWorkWidth, kWorkHeight, PixelFormat::k32Bit);
}

void OrvaneMap::CreateMap(const MapSettings& settings)
{
    SelectItem(LandPalettes, settings.landPalette);
    SelectItem(SeaPalettes, settings.seaPalette);
    DrawSea(settings);
    DrawLand(settings);
    // Shading comes before the borders, which stay crisp.
    if (settings.shading.enabled)
        ShadeRelief(WorkBitmap, MapData, settings.shading);
    if (settings.borders)
        DrawBorders(settings.borderColour);
    Repaint_OK = false;
    ReduceWorkImage();
    Repaint_OK = true;
}

void OrvaneMap::DrawSea(const MapSettings& settings)
{
    PrepareImages();
    if (settings.seaSingleColour)
        FillSea(WorkBitmap, settings.seaColour);
    else
        DrawSeaByDepth(WorkBitmap, MapData, SeaPalettes.SelectedImage());
}

void OrvaneMap::DrawLand(const MapSettings& settings)
{
    PrepareImages();
    // Errors end the pass here and are shown; the map is made all the same.
    try {
        if (settings.landSingleColour) {
            LoadLandMask();
            DrawLandByMask(WorkBitmap, JapanBitmap, settings.japanColour, settings.foreignColour);
        } else {
            DrawLandByHeight(WorkBitmap, MapData, LandPalettes.SelectedImage());
        }
    } catch (const std::exception& error) {
        m_reporter.ShowMessage(error.what());
    }
}

void OrvaneMap::DrawBorders(TColor borderColour)
{
    PrepareImages();
    // The built-in list and its projection never change: its dots are worked out once.
    if (m_borderDots.empty())
        m_borderDots = DrawBorderList(WorkBitmap, FindResource("Kenkyo"), ColorToRGB(borderColour));
    else
        DrawDots(WorkBitmap, m_borderDots, ColorToRGB(borderColour));
}

void OrvaneMap::ReduceWorkImage()
{
    PrepareImages();
    ReduceHalf(WorkBitmap, BaseBitmap);
}

void OrvaneMap::SaveUserMap() const { SaveMap(UserMapPath(), MapSize::kShown); }

void OrvaneMap::SaveMap(const std::string& path, MapSize size, bool worldFiles, const EncodedFile& encoded) const
{
    const auto png = [&](const ByteSink& sink) {
        if (encoded)
            sink(*encoded);
        else
            EncodeMap(size, sink);
    };
    if (worldFiles)
        WriteWithWorldFiles(path, size == MapSize::kFullSize ? 1 : 2, png);
    else
        WriteFileAtomically(path, png);
}

void OrvaneMap::SaveMapWithShadeLayer(const std::string& path, const std::string& layerPath, MapSize size,
                                      const ReliefShading& shading, bool worldFiles) const
{
    const int cellsPerPixel = size == MapSize::kFullSize ? 1 : 2;
    const Bitmap layer = ShadeLayer(MapData, shading, cellsPerPixel);
    std::vector<FileContent> files;
    AddImageFiles(files, layerPath, [&](const ByteSink& sink) { EncodeGreyPng(layer, sink); },
                  { worldFiles, cellsPerPixel });
    // Without a map path the layer is written alone (the map went to standard output).
    if (!path.empty())
        AddImageFiles(files, path, [&](const ByteSink& sink) { EncodeMap(size, sink); },
                      { worldFiles, cellsPerPixel });
    WriteFilesAtomically(files);
}

void OrvaneMap::EncodeMap(MapSize size, const ByteSink& sink) const
{
    const bool full = size == MapSize::kFullSize;
    const Bitmap& image = full ? WorkBitmap : BaseBitmap;
    if (!image.IsEmpty()) {
        EncodePng(image, sink);
        return;
    }
    // Before the first map: the white image the window has always saved then.
    EncodePng(Bitmap(full ? kWorkWidth : kBaseWidth, full ? kWorkHeight : kBaseHeight, PixelFormat::k32Bit), sink);
}

} // namespace orvane
