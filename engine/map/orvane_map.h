// The map state and the order of its work: start-up, the passes that make a map, the reduction
// into the shown map, and saving it. Each pass lives in a file of its own; the methods here hold
// the state together and call them in order.
#pragma once

#include "core/atomic_file.h"
#include "core/file_io.h"
#include "core/reporter.h"
#include "grid/elevation_grid.h"
#include "grid/fine_grid.h"
#include "grid/map_geometry.h"
#include "grid/region_grid.h"
#include "image/bitmap.h"
#include "map/map_settings.h"
#include "map/palette.h"
#include "map/passes/border_overlay.h"
#include "map/passes/land_pass.h"
#include "png/png_writer.h"

#include <functional>
#include <string>

namespace orvane {

// What became of the elevation file at start-up.
enum class GridLoad : std::uint8_t {
    kLoaded,
    kMissing,    // no file there: the grid stays at sea level, without a word
    kUnreadable, // the file is there but could not be read; the message has been shown
};

// The shown map, the work image reduced 2:1 as it is saved by design, or the work image itself.
enum class MapSize : std::uint8_t { kShown, kFullSize };

class OrvaneMap {
public:
    explicit OrvaneMap(Reporter& reporter)
        : m_reporter(reporter)
    {
    }

    // Start-up: records the program folder, loads JapanMap.dat from it and fills the palette
    // lists; the base and work images and the land mask wait for the first map that needs them.
    // Errors other than those the loaders report themselves go to the caller.
    // `gridPath` replaces AppDir/JapanMap.dat when it is not empty, read by LoadGridFile.
    GridLoad FormCreate(const std::string& appDir, const std::string& gridPath = {});
    // Shutdown: releases the images and every palette image.
    void FormDestroy();

    // Reads JapanMap.dat from AppDir, or where it is not there, from the data folders an installed
    // program keeps it in (grid_location.h). A missing file leaves the grid at 0 silently, an
    // unreadable one is reported once. Never raises.
    GridLoad LoadMapData();
    // The same for any path.
    GridLoad LoadMapFile(const std::string& path);
    // A grid named by the user: a file of 960 K x 970 K cells, K = 1 to 8 (grid/fine_grid.h), its
    // size telling K; any other size is refused and reported (kUnreadable), the grid left at 0.
    // MapData is the grid averaged to 960 x 970 (the grid itself at K = 1); FineData keeps the
    // grid for maps at print size when K > 1. A region grid (grid/region_grid.h) is kept as
    // RegionData over the JapanMap.dat that LoadMapData finds (flat where there is none): MapData
    // is that grid with the full-size cells the region covers wholly taken from the region.
    GridLoad LoadGridFile(const std::string& path);
    void LoadPalettes();
    void FreePalettes();
    // The land or the sea palette list.
    [[nodiscard]] PaletteList& Palettes(PaletteKind kind)
    {
        return kind == PaletteKind::kLand ? LandPalettes : SeaPalettes;
    }
    [[nodiscard]] const PaletteList& Palettes(PaletteKind kind) const
    {
        return kind == PaletteKind::kLand ? LandPalettes : SeaPalettes;
    }
    // Adds a palette from a PNG file or a colour table to the land or sea list; returns the new
    // item's index. A table's warnings are reported.
    int ImportPalette(PaletteKind kind, const std::string& path);

    // Decodes the built-in land mask into JapanBitmap, once; a mask that cannot be decoded stays
    // empty, and the single-colour land pass, which calls this, reports its missing rows.
    void LoadLandMask();
    // Gives the work and base images their size, white, unless they have it: they are made with
    // the first map, not at start-up. The passes that draw over part of the work image make it
    // so (PrepareWorkImage); the sea pass and the reduction, which write every pixel of theirs,
    // make them without whitening them.
    void PrepareImages();
    // Selects the settings' palettes, then sea, land, borders when asked, and the 2:1 reduction
    // into the base image. An error of the sea or border pass leaves the base image and
    // Repaint_OK as they were.
    void CreateMap(const MapSettings& settings);
    // Only the first step of CreateMap: the settings' palettes selected, for drawings that read
    // them but not the designed images (maps at print size, pages).
    void SelectPalettes(const MapSettings& settings);
    // The sea pass writes every pixel of the work image; its errors go to the caller.
    void DrawSea(const MapSettings& settings);
    // The land pass paints land over it and reports its own errors.
    void DrawLand(const MapSettings& settings);
    // Dots the embedded prefecture border list onto the work image; errors go to the caller.
    void DrawBorders(TColor borderColour);
    void ReduceWorkImage();

    // Writes the base image as AppDir/UserMap.png, replacing any earlier file only once the new
    // one is complete, or where the folder takes no new file, rewriting a file the user may write
    // where it is. Raises the file-creation error on failure.
    void SaveUserMap() const;
    [[nodiscard]] std::string UserMapPath() const;
    // Writes the shown map or the full-size one as a PNG file at `path`, as SaveUserMap does, and
    // when asked, its world file and GDAL auxiliary file beside it (world_file.h). `encoded`, when
    // given, is the PNG file of the map at `size` made beforehand (EncodeMap), written as it is.
    // A map alone replaces an existing file as `existing` says; with its world files, as a set
    // (WriteFilesAtomically).
    void SaveMap(const std::string& path, MapSize size, bool worldFiles = false, const EncodedFile& encoded = nullptr,
                 ExistingFile existing = ExistingFile::kReplaceWritable) const;
    // The PNG file of the shown map or the full-size one, handed to `sink`.
    void EncodeMap(MapSize size, const ByteSink& sink) const;
    // SaveMap, and beside the map the shade of the relief alone at its size, as an 8-bit grey PNG
    // file of gdaldem hillshade's values (ShadeLayer), side files included: all of them one set,
    // written together or not at all. An empty `path` writes the layer alone.
    void SaveMapWithShadeLayer(const std::string& path, const std::string& layerPath, MapSize size,
                               const ReliefShading& shading, bool worldFiles = false) const;

    // The state, named as the window has always called it.
    std::string AppDir;
    ElevationGrid MapData;
    FineGrid FineData;        // the grid MapData was averaged from; empty when MapData is the grid read
    RegionGrid RegionData;    // a grid of a region of the frame, over MapData; empty without one
    std::string MapDataFile;  // the file the grid was read from; empty while none was found
    std::string BaseDataFile; // with a region grid, the JapanMap.dat under it; empty without one
    Bitmap BaseBitmap;
    Bitmap WorkBitmap;
    Bitmap JapanBitmap;
    bool Repaint_OK { false };
    PaletteList LandPalettes;
    PaletteList SeaPalettes;

private:
    void PrepareWorkImage();
    // Opens `path` as the grid's file and hands it to `read`; a missing file is kMissing, and
    // what `read` raises is reported and makes it kUnreadable.
    GridLoad ReadGrid(const std::string& path, const std::function<void(InputFile&)>& read);
    // The region grid at `path` over the JapanMap.dat found where LoadMapData looks.
    void LoadRegionGrid(const std::string& path);

    Reporter& m_reporter;
    bool m_landMaskLoaded { false };
    std::vector<PixelPosition> m_borderDots; // of the built-in border list, once projected
};

} // namespace orvane
