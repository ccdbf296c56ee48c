// Saving the map at print size (map/scaled_map.h) from the window. Drawing and encoding 60 million
// pixels take seconds, so they run off the window's thread (threaded_save.h), and a cancelled save
// leaves the folder as it was.
#pragma once

#include "threaded_save.h"

#include "map/map_settings.h"

#include <QString>

#include <string>

class QProgressDialog;

namespace orvane {
class OrvaneMap;
} // namespace orvane

// A save at print size: the map `scale` times the full size at `path`, with its world files
// when asked.
struct PrintSave {
    std::string path;
    int scale { 2 };
    bool worldFiles { false };
};

// The Save As filter of the map at `scale`, its size in pixels in the text.
[[nodiscard]] QString PrintMapFilter(int scale);

// Sets up `progress` for a save at `scale` (PrepareSaveProgress), its label saying what is drawn.
void PreparePrintSaveProgress(QProgressDialog& progress, int scale);

// Draws the map at print size from `map` and `settings`, encodes it and writes it, its world files
// with it when asked, showing how far it has come in `progress`. A Cancel of `progress`, even
// before this is called, stops the save with nothing written. Until it returns the window takes
// no input, so `map` stays as it was; the writers' errors are raised here.
[[nodiscard]] SaveResult SavePrintMap(QProgressDialog& progress, const orvane::OrvaneMap& map,
                                      const orvane::MapSettings& settings, const PrintSave& save);
