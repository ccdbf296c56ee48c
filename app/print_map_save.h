// Saving the map at print size (map/scaled_map.h) from the window. Drawing and encoding 60 million
// pixels take seconds, so they run on a thread of their own while the window waits, and a progress
// dialog, shown once the save has taken more than a moment, lets the user cancel it. A cancelled
// save leaves the folder as it was: the PNG file is complete in memory before anything is written.
#pragma once

#include "map/map_settings.h"

#include <QString>

#include <cstdint>
#include <string>

class QProgressDialog;
class QWidget;

namespace orvane {
class OrvaneMap;
} // namespace orvane

// What becomes of a save at print size.
enum class PrintSaveResult : std::uint8_t { kSaved, kCancelled };

// A save at print size: the map `scale` times the full size at `path`, with its world files
// when asked.
struct PrintSave {
    std::string path;
    int scale { 2 };
    bool worldFiles { false };
};

// The Save As filter of the map at `scale`, its size in pixels in the text.
[[nodiscard]] QString PrintMapFilter(int scale);

// Sets up `progress` for a save at `scale`: the program title, a label and a Cancel button,
// shown only once the save has run for half a second, and then modal to its window.
void PrepareSaveProgress(QProgressDialog& progress, int scale);

// Draws the map at print size from `map` and `settings`, encodes it and writes it, its world files
// with it when asked, showing how far it has come in `progress`. A Cancel of `progress`, even
// before this is called, stops the save with nothing written. Until it returns the window takes
// no input, so `map` stays as it was; the writers' errors are raised here.
[[nodiscard]] PrintSaveResult SavePrintMap(QProgressDialog& progress, const orvane::OrvaneMap& map,
                                           const orvane::MapSettings& settings, const PrintSave& save);
