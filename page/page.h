// Drawing a page of the map with Qt's painting: the same QPainter calls make the PNG page, the PDF
// page (lines and text as vectors, the map as an image) and a printed page.
#pragma once

#include "labels/label_layout.h"
#include "map/map_settings.h"
#include "map/palette.h"
#include "map/scaled_map.h"
#include "page/page_layout.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace orvane {

class OrvaneMap;

// What a page shows beyond its layout: the map's image and what the legend and the credits say.
struct PageContent {
    QImage map; // the map, layout.mapWidth x layout.mapHeight
    MapSettings settings;
    PaletteEntries landEntries {}; // the selected palettes' entries, read for gradient land or sea
    PaletteEntries seaEntries {};
    std::string heightsCredit;                 // where the heights come from; empty for a flat map without a grid
    std::shared_ptr<const LabelLayout> labels; // the map's names (page_labels.h), placed once; null for none
};

// How the map at print size is drawn for a page, beyond the map's settings.
struct PageMapOptions {
    std::optional<double> borderWidth; // in pixels of the map at its scale; K / 2 when not given
    bool coastline { false };
    TColor coastlineColour { 0x404040 };
    bool hillshade { true }; // as the settings ask
};

// Every text drawn on a page is told here with its font, so that a PDF's text can be told what was
// drawn.
void NoteDrawnText(const QFont& font, const QString& text);

// The map at print size as a Qt image of 960 scale x 970 scale pixels, drawn a band of rows at a
// time straight into it; null when `progress` stopped the drawing.
[[nodiscard]] QImage DrawScaledMapImage(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                                        const ScaledMapOptions& options,
                                        const std::function<bool(double)>& progress = {});

// The page's content from a map with its grid, land mask and palettes, for `settings`: the map
// drawn at the layout's scale and reduced to its pixels. The map's own images are not read. `progress`, when given,
// is told the share done (0 to 1); when it answers false the drawing stops and the image is null.
[[nodiscard]] PageContent MakePageContent(const OrvaneMap& map, const MapSettings& settings, const PageLayout& layout,
                                          const PageMapOptions& drawing,
                                          const std::function<bool(double)>& progress = {});

// What the credits name as the heights' source: NOAA ETOPO5 for the grid installed with the
// program, the file's name for any other, nothing without a grid.
[[nodiscard]] std::string HeightsCredit(const OrvaneMap& map);

// What the page shortens to fit its width, in words for the user: a title too long for one line
// is cut at its end, and the name of the heights' source in the credits in its middle.
[[nodiscard]] std::vector<std::string> ShortenedTexts(const PageLayout& layout, const PageOptions& options,
                                                      const PageContent& content);

// Paints the page on `painter`, whose device is `layout.width` x `layout.height` pixels: white
// paper, the title, the framed map and its graticule, the legend, the scale bar and the credits,
// as `options` asks.
void PaintPage(QPainter& painter, const PageLayout& layout, const PageOptions& options, const PageContent& content);

// The page as a PDF file (one page of the paper's size, fonts embedded, the text extractable) or a
// PNG file (the page's pixels, with its dpi in a pHYs chunk).
[[nodiscard]] QByteArray PagePdf(const PageLayout& layout, const PageOptions& options, const PageContent& content);
void WritePagePng(const PageLayout& layout, const PageOptions& options, const PageContent& content,
                  const std::function<void(std::span<const std::uint8_t>)>& sink);

// Writes the page to `path` in the format its extension names, replacing a file there only once
// the new one is complete. Raises std::invalid_argument for another extension, and the file
// layer's errors.
void SavePage(const std::string& path, const PageLayout& layout, const PageOptions& options,
              const PageContent& content);

// Lays out and paints a page on a printer or another paged device, on its paper at its resolution.
void PrintPage(QPagedPaintDevice& device, QPainter& painter, const OrvaneMap& map, const MapSettings& settings,
               PageOptions options, const PageMapOptions& drawing);

} // namespace orvane
