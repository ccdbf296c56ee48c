// Drawing a page of the map with Qt's painting: the same QPainter calls make the PNG page, the PDF
// page (lines and text as vectors, the map as an image) and a printed page.
#pragma once

#include "labels/label_layout.h"
#include "map/height_palette.h"
#include "map/map_settings.h"
#include "map/palette.h"
#include "map/scaled_map.h"
#include "page/map_labels.h"
#include "page/page_layout.h"
#include "page/page_lines.h"
#include "page/page_type.h"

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

// What the map of a page is drawn from, for the page's writers to draw it straight at the page's
// own pixels, a band of rows at a time, without its lines (they are drawn over it as paths).
struct PageMapSource {
    ScaledMapSources sources;
    ScaledMapOptions options;
    FrameView view; // the layout's map area at layout.mapWidth x layout.mapHeight
};

// What a page shows beyond its layout: the map and its lines, and what the legend and the credits
// say.
struct PageContent {
    QImage map;                          // the map without its lines, layout.mapWidth x layout.mapHeight; or null:
    std::optional<PageMapSource> source; // drawn from here as it is written
    PageLines lines;
    MapSettings settings;
    HeightPalette landPalette; // the selected palettes by their heights, read for gradient land or sea
    HeightPalette seaPalette;
    std::string heightsCredit; // where the heights come from; empty for a flat map without a grid
    // What else the credits name, after the heights' source: "陸地・国境: Natural Earth"...
    std::vector<std::string> creditSources;
    std::shared_ptr<const LabelLayout> labels; // the map's names (page_labels.h), placed once; null for none
    std::shared_ptr<const LabelHalos> halos;   // their halos, in the map's pixels as it is drawn
    QImage labelGround;                        // the map small, for the names' inks, where `map` is not held
};

// How the map is drawn for a page, beyond the map's settings.
struct PageMapOptions {
    // In pixels of the map at the layout's scale (PageLayout::mapScale); K / 2, half a cell, when
    // not given.
    std::optional<double> borderWidth;
    bool coastline { false };
    TColor coastlineColour { kDefaultCoastlineColour };
    bool countryBorders { true };
    TColor countryBorderColour { kDefaultCountryBorderColour };
    bool hillshade { true }; // as the settings ask
};

// The map at print size as a Qt image of 960 scale x 970 scale pixels, drawn a band of rows at a
// time straight into it; null when `progress` stopped the drawing.
[[nodiscard]] QImage DrawScaledMapImage(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                                        const ScaledMapOptions& options,
                                        const std::function<bool(double)>& progress = {});
// Any view of the map as a Qt image of the view's pixels, likewise.
[[nodiscard]] QImage DrawMapViewImage(const ScaledMapSources& sources, const MapSettings& settings,
                                      const FrameView& view, const ScaledMapOptions& options,
                                      const std::function<bool(double)>& progress = {});

// The page's content from a map with its grid, land mask and palettes, for `settings`, with the map
// to be drawn at the page's own pixels as the page is written (PagePdf, WritePagePng): no image of
// it is held. The map's own images are not read.
[[nodiscard]] PageContent MakePageSource(const OrvaneMap& map, const MapSettings& settings, const PageLayout& layout,
                                         const PageMapOptions& drawing);
// The same with the map drawn now into `map`, at the page's pixels. `progress`, when given, is
// told the share done (0 to 1); when it answers false the drawing stops and the image is null.
[[nodiscard]] PageContent MakePageContent(const OrvaneMap& map, const MapSettings& settings, const PageLayout& layout,
                                          const PageMapOptions& drawing,
                                          const std::function<bool(double)>& progress = {});

// What the credits name as the heights' source: what the grid's side file says (orvane-makedata's,
// grid/grid_source.h), else NOAA ETOPO5 for the grid installed with the program and the file's name
// for any other; nothing without a grid.
[[nodiscard]] std::string HeightsCredit(const OrvaneMap& map);
// The same for a page: with a region grid whose page shows more than its region, the grid under it
// as well.
[[nodiscard]] std::string HeightsCredit(const OrvaneMap& map, const PageLayout& layout);

// What the credits name of the outlines a map drawn from `sources` shows: the land (and the
// borders between countries, when drawn) from Natural Earth, the lakes from GSHHG when there are any.
[[nodiscard]] std::vector<std::string> OutlineCredits(const ScaledMapSources& sources, const ScaledMapOptions& options);

// `options` with the map's region grid: a region the grid holds is widened only within it, so that
// the whole map has the grid's heights.
[[nodiscard]] PageOptions WithinRegionGrid(const OrvaneMap& map, PageOptions options);

// What the page shortens to fit its width, in words for the user: the name of the heights' source
// in the credits is cut in its middle, a line --credit gave at its end. (A title is set to fit, or
// refused: page_title.h.)
[[nodiscard]] std::vector<std::string> ShortenedTexts(const PageLayout& layout, const PageOptions& options,
                                                      const PageContent& content);

// Paints the page on `painter`, whose device is `layout.width` x `layout.height` pixels: white
// paper, the title, the framed map (content.map, or what `drawMap` paints in its place) with its
// lines (or what `drawLines` paints in their place) and its graticule, the legend, the scale bar
// and the credits, as `options` asks.
void PaintPage(QPainter& painter, const PageLayout& layout, const PageOptions& options, const PageContent& content,
               const std::function<void(QPainter&)>& drawMap = {},
               const std::function<void(QPainter&)>& drawLines = {});

// The page as a PDF file (one page of the paper's size, fonts embedded, the text extractable, the
// map's lines as paths, the map as an image at the page's dpi: lossless, compressed on every
// core, or a JPEG as options.pdfImage asks) or a PNG file (the page's pixels, with its dpi in a
// pHYs chunk). Both draw a map given by its source a band of rows at a time.
void WritePagePdf(const PageLayout& layout, const PageOptions& options, const PageContent& content,
                  const std::function<void(std::span<const std::uint8_t>)>& sink);
[[nodiscard]] QByteArray PagePdf(const PageLayout& layout, const PageOptions& options, const PageContent& content);
void WritePagePng(const PageLayout& layout, const PageOptions& options, const PageContent& content,
                  const std::function<void(std::span<const std::uint8_t>)>& sink);

// Writes the page to `path` in the format its extension names, replacing a file there only once
// the new one is complete. Raises std::invalid_argument for another extension, and the file
// layer's errors.
void SavePage(const std::string& path, const PageLayout& layout, const PageOptions& options,
              const PageContent& content);

// The page a printer set to print into a PDF file (Qt's 「PDF ファイルに出力」) would print, written to
// `path` by this program's own PDF writer instead: its paper and orientation, at the device's
// resolution, with the text extractable as drawn and the program as its creator.
void SavePrintedPdf(QPagedPaintDevice& device, const std::string& path, const OrvaneMap& map,
                    const MapSettings& settings, PageOptions options, const PageMapOptions& drawing);

// Lays out and paints a page on a printer or another paged device, on its paper at its resolution.
void PrintPage(QPagedPaintDevice& device, QPainter& painter, const OrvaneMap& map, const MapSettings& settings,
               PageOptions options, const PageMapOptions& drawing);

} // namespace orvane
