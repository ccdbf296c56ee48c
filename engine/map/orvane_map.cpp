#include "map/orvane_map.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "core/file_io.h"
#include "grid/grid_location.h"
#include "map/passes/border_overlay.h"
#include "map/passes/reduction.h"
#include "map/passes/relief_shading.h"
#include "map/passes/sea_pass.h"
#include "map/resources.h"
#include "map/world_file.h"
#include "png/png_writer.h"

#include <array>
#include <cerrno>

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

GridLoad OrvaneMap::ReadGrid(const std::string& path, const std::function<void(InputFile&)>& read)
{
    if (!FileExists(path))
        return GridLoad::kMissing;
    MapDataFile = path;
    FineData = FineGrid();
    RegionData = RegionGrid();
    BaseDataFile.clear();
    try {
        InputFile file(path);
        read(file);
        return GridLoad::kLoaded;
    } catch (const std::exception& error) {
        m_reporter.ShowMessage(error.what());
        return GridLoad::kUnreadable;
    }
}

GridLoad OrvaneMap::LoadMapFile(const std::string& path)
{
    // Read straight into the cells; a failed read leaves the grid at 0.
    return ReadGrid(path, [this](InputFile& file) { (void)MapData.Read(file); });
}

GridLoad OrvaneMap::LoadGridFile(const std::string& path)
{
    return ReadGrid(path, [this, &path](InputFile& file) {
        const int scale = GridScaleOfSize(file.Size());
        if (scale == 0) {
            std::vector<std::uint8_t> header(kRegionGridHeaderBytes);
            header.resize(file.ReadInto(header));
            if (!IsRegionGridHeader(header))
                throw Error(GridSizeFault(path, file.Size()));
            LoadRegionGrid(path);
            return;
        }
        if (scale == 1) {
            // A file that shrank since it was opened is refused as its size then asks.
            if (const std::size_t read = MapData.Read(file); read != kGridFileSize) {
                MapData.Clear();
                throw Error(GridSizeFault(path, read));
            }
            return;
        }
        PageBlock block;
        try {
            block = PageBlock::ForOverwrite(GridFileSizeAtScale(scale));
        } catch (const std::bad_alloc&) {
            throw FileOpenError(path, ENOMEM);
        }
        const std::span<std::uint8_t> bytes(static_cast<std::uint8_t*>(block.Data()), block.Size());
        if (const std::size_t read = file.ReadInto(bytes); read != bytes.size())
            throw Error(GridSizeFault(path, read));
        FineGrid fine(bytes, scale);
        AverageToMap(fine.Cells(), MapData);
        FineData = std::move(fine);
    });
}

void OrvaneMap::LoadRegionGrid(const std::string& path)
{
    RegionGrid region(path);
    MapData.Clear();
    if (const std::string base = FindGridFile(AppDir); !base.empty()) {
        InputFile file(base);
        (void)MapData.Read(file);
        BaseDataFile = base;
    }
    AverageRegionIntoMap(region.Cells(), MapData);
    RegionData = std::move(region);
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
    PrepareWorkImage();
}

void OrvaneMap::PrepareWorkImage()
{
    if (WorkBitmap.IsEmpty())
        WorkBitmap = Bitmap(kWorkWidth, kWorkHeight, PixelFormat::k32Bit);
}

void OrvaneMap::SelectPalettes(const MapSettings& settings)
{
    SelectItem(LandPalettes, settings.landPalette);
    SelectItem(SeaPalettes, settings.seaPalette);
}

void OrvaneMap::CreateMap(const MapSettings& settings)
{
    SelectPalettes(settings);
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
    const auto draw = [&](Bitmap& work) {
        if (settings.seaSingleColour)
            FillSea(work, settings.seaColour);
        else
            DrawSeaByDepth(work, MapData, SeaPalettes.SelectedImage());
    };
    if (!WorkBitmap.IsEmpty()) {
        draw(WorkBitmap);
        return;
    }
    // The pass writes every pixel, so the first work image is not whitened first; it is kept
    // once drawn, and a failed pass leaves the white images as before.
    Bitmap work = Bitmap::ForOverwrite(kWorkWidth, kWorkHeight, PixelFormat::k32Bit);
    try {
        draw(work);
    } catch (...) {
        PrepareImages();
        throw;
    }
    WorkBitmap = std::move(work);
}

void OrvaneMap::DrawLand(const MapSettings& settings)
{
    PrepareWorkImage();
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
    PrepareWorkImage();
    // The built-in list and its projection never change: its dots are worked out once.
    if (m_borderDots.empty())
        m_borderDots = DrawBorderList(WorkBitmap, FindResource(kBorderListResource), ColorToRGB(borderColour));
    else
        DrawDots(WorkBitmap, m_borderDots, ColorToRGB(borderColour));
}

void OrvaneMap::ReduceWorkImage()
{
    // The reduction writes every pixel of the base image: a new one is not whitened first.
    if (BaseBitmap.IsEmpty())
        BaseBitmap = Bitmap::ForOverwrite(kBaseWidth, kBaseHeight, PixelFormat::k32Bit);
    PrepareWorkImage();
    ReduceHalf(WorkBitmap, BaseBitmap);
}

void OrvaneMap::SaveUserMap() const
{
    SaveMap(UserMapPath(), MapSize::kShown, false, nullptr, ExistingFile::kReplaceWritableOrRewrite);
}

void OrvaneMap::SaveMap(const std::string& path, MapSize size, bool worldFiles, const EncodedFile& encoded,
                        ExistingFile existing) const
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
        WriteFileAtomically(path, png, existing);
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
        AddImageFiles(files, path, [&](const ByteSink& sink) { EncodeMap(size, sink); }, { worldFiles, cellsPerPixel });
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
