// A printed page of the map: the paper, what goes on it, and where each part lies. Everything here
// is measured in the page's own pixels at its dpi (the PNG file's pixels; the PDF is drawn in the
// same units), with the origin at the top-left corner of the paper.
#pragma once

#include "grid/frame_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

enum class Paper : std::uint8_t { kA4, kA3, kA2, kB4, kB5, kA1, kA0, kB3, kB2, kB1 };

// "A4", "A3", "A2", "A1", "A0", "B5", "B4", "B3", "B2" or "B1" (the B sizes JIS's), in either case.
[[nodiscard]] std::optional<Paper> PaperNamed(std::string_view name);
[[nodiscard]] const char* PaperName(Paper paper);

struct PaperSize {
    double widthMm { 0 };
    double heightMm { 0 };
};
// Portrait, or turned a quarter for landscape.
[[nodiscard]] PaperSize SizeOfPaper(Paper paper, bool landscape);

constexpr int kMinPageDpi = 72;
constexpr int kMaxPageDpi = 1200;
// The larger papers (A1, A0, B3, B2, B1) are printed at most at this resolution.
constexpr int kMaxPosterDpi = 300;
constexpr int kDefaultPageDpi = 300;
constexpr const char* kDefaultPageTitle = "日本の地形";
constexpr double kPageMarginMm = 15.0;
constexpr int kMinPageScale = 2;

// The page's type, in multiples of PageLayout::textHeight, each a size apart from the next: the
// title, then the legend's headings and the graticule's labels, then the ticks and the notes, then
// the credits. A title too long for its line is set smaller, down to kSmallestTitleType, and then
// on two lines.
constexpr double kTitleType = 2.0;
constexpr double kSmallestTitleType = 1.4;
constexpr double kHeadingType = 1.0;
constexpr double kGraticuleType = 1.0;
constexpr double kTickType = 0.82;
constexpr double kCreditsType = 0.68;
// The most lines a title is set on.
constexpr int kMaxTitleLines = 2;

// How a PDF page keeps its map: losslessly (Flate, the default) or as a JPEG, a smaller file.
enum class PdfImage : std::uint8_t { kLossless, kJpeg };

// What a page holds beyond the map's own settings.
struct PageOptions {
    Paper paper { Paper::kA4 };
    bool landscape { false };
    int dpi { kDefaultPageDpi };
    std::string title { kDefaultPageTitle };
    bool legend { true };
    bool scaleBar { true };
    bool graticule { true };
    bool credits { true };
    std::optional<double> graticuleInterval; // degrees; chosen for the page when not given
    std::optional<double> scaleBarLatitude;  // degrees north; the map's centre when not given
    PdfImage pdfImage { PdfImage::kLossless };
    std::optional<std::string> creditLine; // the credits' line as given, in place of the sources named
    bool labels { true };                  // names on the map (page/page_labels.h)
    std::optional<int> labelRank;          // the lowest rank named; chosen for the map's size when not given
    // A region of the frame (region/region.h) instead of the whole, widened to the shape of the
    // page's room for the map, within `regionLimit` (the frame when not given): the part of the
    // frame a region grid covers, so that the whole map has its heights.
    std::optional<FrameRect> region;
    std::optional<FrameRect> regionLimit;
};

// The highest dpi a paper is printed at: kMaxPosterDpi for A1, A0, B3, B2 and B1, kMaxPageDpi for
// the others.
[[nodiscard]] int MaxDpiOfPaper(Paper paper);

struct PageRect {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };
    [[nodiscard]] double Right() const { return x + width; }
    [[nodiscard]] double Bottom() const { return y + height; }
};

enum class PageFormat : std::uint8_t { kPdf, kPng };

// The format a file's name asks for, by its extension in any case; nothing for any other.
[[nodiscard]] std::optional<PageFormat> PageFormatOfPath(std::string_view path);

// A meridian (at page x `position`) or a parallel (at page y `position`) of the graticule.
struct GraticuleLine {
    double degrees { 0 };
    double position { 0 };
};

struct PageLayout {
    int width { 0 }; // the paper in pixels at `dpi`
    int height { 0 };
    int dpi { 0 };
    double pixelsPerMm { 0 };
    double textHeight { 0 }; // the unit of the page's type (kTitleType...), in pixels

    // Over the map, centred on it; room for `titleLines` lines of the title.
    PageRect title;
    int titleLines { 1 };
    // The map inside its frame, on whole pixels, shaped as the 960 x 970 grid (or as `mapArea`),
    // drawn at exactly these pixels. `mapScale` is the print scale that reaches them (at least
    // kMinPageScale), in whose pixels --border-width is given.
    int mapX { 0 };
    int mapY { 0 };
    int mapWidth { 0 };
    int mapHeight { 0 };
    int mapScale { 1 };
    // The part of the frame the map shows: the whole frame, or a region widened to the map's shape.
    FrameRect mapArea {};
    bool regional { false };

    double graticuleInterval { 0 };
    bool minuteLabels { false };          // the graticule labelled in degrees and minutes: a region's
    std::vector<GraticuleLine> meridians; // those that cross the map, west to east
    std::vector<GraticuleLine> parallels; // south to north

    // Below the map, the legend at the left and the scale bar at the right; on a landscape page
    // beside the map at its right, the scale bar under the legend.
    bool furnitureBeside { false };
    PageRect legend;
    PageRect scaleBar;
    double scaleBarKm { 0 };
    double scaleBarLatitude { 0 };
    double scaleBarLength { 0 }; // pixels
    PageRect credits;

    // Whether the map has names, and the lowest rank named when the page's options chose it.
    bool labels { false };
    std::optional<int> labelRank;

    [[nodiscard]] PageRect Map() const { return { double(mapX), double(mapY), double(mapWidth), double(mapHeight) }; }
    // The view of the frame the map is drawn as: mapArea at the map's pixels.
    [[nodiscard]] FrameView MapView() const { return FrameView::Of(mapArea, mapWidth, mapHeight); }
};

// Lays out a page of `size` at `dpi`, with room for a title of `titleLines` lines (1 or 2; the
// page's title fitting decides, page/page_title.h). Raises std::invalid_argument, in the words the
// window shows, when the paper leaves no room for a map.
[[nodiscard]] PageLayout LayOutPage(const PageOptions& options, PaperSize size, int dpi, int titleLines = 1);
[[nodiscard]] PageLayout LayOutPage(const PageOptions& options, int titleLines = 1);

// Page x of a longitude and page y of a latitude on a laid-out map, by the map's projection.
[[nodiscard]] double PageXOfLongitude(const PageLayout& layout, double longitude);
[[nodiscard]] double PageYOfLatitude(const PageLayout& layout, double latitude);

// The scale bar's ground length along a parallel: kilometres a page pixel at `latitude`, on the
// sphere of 6,371 km.
[[nodiscard]] double KilometresPerPixel(const PageLayout& layout, double latitude);

// The map's scale at the scale bar's latitude as a ratio, to two figures: "1:16,000,000".
[[nodiscard]] std::string ScaleRatioText(const PageLayout& layout);

// Graticule labels: 東経140°, 北緯35° (西経, 南緯 past 0; decimals only where the interval has them);
// with `minutes`, in degrees, minutes and, where the interval has them, seconds: 東経138°30′,
// 北緯35°41′30″ (decimal degrees for an interval of no whole number of seconds).
[[nodiscard]] std::string LongitudeLabel(double degrees, double interval, bool minutes = false);
[[nodiscard]] std::string LatitudeLabel(double degrees, double interval, bool minutes = false);

// The scale bar's lengths as its labels write them: kilometres, or metres below 1 km.
[[nodiscard]] std::string ScaleBarLengthText(double km, double barKm);
[[nodiscard]] std::string ScaleBarUnit(double barKm);

} // namespace orvane
