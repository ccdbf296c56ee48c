// Saving a printed page of the map (page/page.h) from the window as a PDF or a PNG file. Drawing
// the map at the page's scale and encoding the page take seconds, so they run off the window's
// thread (threaded_save.h), and a cancelled save leaves the folder as it was.
#pragma once

#include "threaded_save.h"

#include "map/map_settings.h"
#include "page/page_layout.h"

#include <QString>
#include <QStringList>

#include <string>

class QProgressDialog;

namespace orvane {
class OrvaneMap;
} // namespace orvane

// The page file dialog's filters, PDF first.
[[nodiscard]] QStringList PageFileFilters();
// The extension a filter of PageFileFilters names, without its dot: "pdf" or "png".
[[nodiscard]] QString PageSuffixOf(const QString& filter);
// The file a page chosen as `path` under `filter` goes to: the extension decides the format, and
// a name with neither .pdf nor .png gets the filter's.
[[nodiscard]] QString PagePathFor(const QString& path, const QString& filter);

// A page to save: what it shows, laid out, and the file, whose extension is .pdf or .png.
struct PageSave {
    std::string path;
    orvane::PageOptions options;
    orvane::PageLayout layout;
};

// Sets up `progress` for the save of `save`'s page (PrepareSaveProgress), its label saying what
// is drawn.
void PreparePageSaveProgress(QProgressDialog& progress, const PageSave& save);

// Draws the page's map from `map` and `settings` (MakePageContent), encodes the page and writes
// it, showing how far it has come in `progress`. A Cancel of `progress`, even before this is
// called, stops the save with nothing written. Until it returns the window takes no input, so
// `map` stays as it was; the writers' errors are raised here.
[[nodiscard]] SaveResult SavePageFile(QProgressDialog& progress, const orvane::OrvaneMap& map,
                                      const orvane::MapSettings& settings, const PageSave& save);
