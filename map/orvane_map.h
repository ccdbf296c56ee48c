// The map state and everything the window asks of it: start-up, the map passes, the border
// overlay, the reduction into the shown map, and saving it.
#pragma once

#include "bitmap.h"
#include "elevation_grid.h"
#include "palette.h"
#include "reporter.h"

#include <memory>
#include <string>

namespace orvane {

constexpr int kWorkWidth = kGridWidth;
constexpr int kWorkHeight = kGridHeight;
constexpr int kBaseWidth = kWorkWidth / 2;
constexpr int kBaseHeight = kWorkHeight / 2;

// Values of the land mask.
constexpr std::uint8_t kMaskJapan = 64;
constexpr std::uint8_t kMaskForeign = 128;
constexpr std::uint8_t kMaskSea = 255;

// Standard colours, red in the low byte.
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor kDefaultJapanColour = 0x606060;

// What the window's controls hold when a map is created. The palettes are the selected items of
// the two palette lists of the map itself.
struct MapSettings {
    bool landSingleColour { true };
    TColor japanColour { kDefaultJapanColour };
    TColor foreignColour { clSilver };
    bool seaSingleColour { false };
    TColor seaColour { clSilver };
    bool borders { false };
    TColor borderColour { clSilver };
};

// A colour value as plain RGB: system colours (negative values) resolve to their usual colours.
[[nodiscard]] std::uint32_t ColorToRGB(TColor colour);

class OrvaneMap {
public:
    explicit OrvaneMap(Reporter& reporter)
        : m_reporter(reporter)
    {
    }

    // Start-up: records the program folder, loads JapanMap.dat from it, fills the palette lists,
    // makes the white base and work images and loads the land mask. Errors other than those the
    // loaders report themselves go to the caller.
    // `gridPath` replaces AppDir/JapanMap.dat when it is not empty.
    void FormCreate(const std::string& appDir, const std::string& gridPath = {});
    // Shutdown: releases the images and every palette image.
    void FormDestroy();

    // Reads AppDir/JapanMap.dat; a missing file leaves the grid at 0 silently, an unreadable one
    // is reported once. Never raises.
    void LoadMapData();
    // The same for any path.
    void LoadMapFile(const std::string& path);
    void LoadPalettes();
    void FreePalettes();

    // The sea pass writes every pixel of the work image; its errors go to the caller.
    void DrawSea(const MapSettings& settings);
    // The land pass paints land over it and reports its own errors.
    void DrawLand(const MapSettings& settings);
    // Dots the embedded prefecture border list onto the work image; errors go to the caller.
    void DrawBorders(TColor borderColour);
    // Sea, land, borders when asked, then the 2:1 reduction into the base image. An error of the
    // sea or border pass leaves the base image and Repaint_OK as they were.
    void CreateMap(const MapSettings& settings);
    // Averages each 2 x 2 block of the work image into one pixel of the base image.
    void ReduceWorkImage();

    // Writes the base image as AppDir/UserMap.png, replacing any earlier file only once the new
    // one is complete. Raises the file-creation error on failure.
    void SaveUserMap() const;
    [[nodiscard]] std::string UserMapPath() const;
    [[nodiscard]] std::string MapDataPath() const;

    // The state, named as the window has always called it.
    std::string AppDir;
    ElevationGrid MapData;
    Bitmap BaseBitmap;
    Bitmap WorkBitmap;
    Bitmap JapanBitmap;
    bool Repaint_OK { false };
    PaletteList LandPalettes;
    PaletteList SeaPalettes;

private:
    Reporter& m_reporter;
};

// The folder of the running executable, without a trailing separator.
[[nodiscard]] std::string ExecutableDir();

} // namespace orvane
