#include "page/page_layout.h"

#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "region/region.h"
#include "text/ascii.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <stdexcept>

namespace orvane {
namespace {

struct PaperEntry {
    Paper paper;
    const char* name;
    PaperSize portrait;
};

// ISO A and JIS B sizes in millimetres.
constexpr std::array<PaperEntry, 10> kPapers { {
    { Paper::kA4, "A4", { 210, 297 } },
    { Paper::kA3, "A3", { 297, 420 } },
    { Paper::kA2, "A2", { 420, 594 } },
    { Paper::kB4, "B4", { 257, 364 } },
    { Paper::kB5, "B5", { 182, 257 } },
    { Paper::kA1, "A1", { 594, 841 } },
    { Paper::kA0, "A0", { 841, 1189 } },
    { Paper::kB3, "B3", { 364, 515 } },
    { Paper::kB2, "B2", { 515, 728 } },
    { Paper::kB1, "B1", { 728, 1030 } },
} };

constexpr double kMmPerInch = 25.4;
constexpr double kEarthRadiusKm = 6371.0;
// Type on an A4 page; larger papers get larger type, as they are read from further away.
constexpr double kTextHeightMm = 3.0;
// The graticule's intervals, finest first; the finest whose lines stand this far apart, and far
// enough for their labels to stand clear of each other, is taken.
constexpr std::array<double, 3> kGraticuleIntervals { 1, 2, 5 };
// A region's, in the degrees, minutes and seconds Japanese maps are ruled in.
constexpr double kMinute = 1.0 / 60;
constexpr double kSecond = 1.0 / 3600;
constexpr std::array<double, 14> kRegionGraticuleIntervals {
    10 * kSecond, 15 * kSecond, 20 * kSecond, 30 * kSecond, 1 * kMinute, 2 * kMinute, 5 * kMinute,
    10 * kMinute, 15 * kMinute, 20 * kMinute, 30 * kMinute, 1,           2,           5
};
constexpr double kGraticuleSpacingMm = 20;
// The widest label, 東経145°, in ems of its type (two ideographs, three digits of Noto Sans CJK's
// 0.57 em and the degree sign), and the room wanted between two labels.
constexpr double kGraticuleLabelEms = 4.1;
// A region's labels in degrees and minutes, 北緯35°15′, are longer.
constexpr double kMinuteLabelEms = 5.6;
constexpr double kGraticuleLabelGapEms = 1.5;
// A line of Noto Sans CJK from ascent to descent, in ems.
constexpr double kLineEms = 1.45;
constexpr std::array<double, 6> kScaleBarLengthsKm { 10, 20, 50, 100, 200, 500 };
constexpr std::array<double, 12> kRegionScaleBarLengthsKm { 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500 };

// Positions are those of the graticule's lines: whole multiples of the interval, written with the
// decimals the interval has (at most three).
std::string DegreesText(double degrees, double interval)
{
    int decimals = 0;
    while (decimals < 3
           && std::abs(interval * std::pow(10, decimals) - std::round(interval * std::pow(10, decimals))) > 1e-9)
        ++decimals;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::abs(degrees) < 0.5e-3 ? 0.0 : std::abs(degrees));
    return text;
}

// The lines of the graticule at multiples of `interval` strictly inside `low`..`high`.
std::vector<double> Multiples(double low, double high, double interval)
{
    std::vector<double> values;
    for (double k = std::floor(low / interval) + 1; k * interval < high; ++k)
        if (k * interval > low)
            values.push_back(k * interval);
    return values;
}

// Degrees, minutes and seconds of a multiple of `interval`, rounded to the interval's finest part.
std::string MinutesText(double degrees, double interval)
{
    const double seconds = std::round(std::abs(degrees) * 3600);
    const bool wholeSeconds = std::abs(interval * 3600 - std::round(interval * 3600)) < 1e-6;
    if (!wholeSeconds)
        return DegreesText(degrees, interval) + "°";
    const bool wholeMinutes = std::abs(interval * 60 - std::round(interval * 60)) < 1e-6;
    const long total = std::lround(seconds);
    std::string text = std::to_string(total / 3600) + "°";
    if (interval < 1 && (total % 3600 != 0 || !wholeMinutes)) {
        char minutes[8];
        std::snprintf(minutes, sizeof minutes, "%02ld", total / 60 % 60);
        text += std::string(minutes) + "′";
        if (!wholeMinutes) {
            char secondsText[8];
            std::snprintf(secondsText, sizeof secondsText, "%02ld", total % 60);
            text += std::string(secondsText) + "″";
        }
    }
    return text;
}

// Where a map laid out for `area` goes on the page: as large as `width` x `height` pixels allow,
// in the area's shape.
struct MapFit {
    int width { 0 };
    int height { 0 };
};

MapFit FitMap(double width, double height, double shape)
{
    const double fit = std::min(width, height * shape);
    if (!(fit >= 16))
        throw std::invalid_argument("用紙が小さすぎて、地図が入りません。");
    const int mapWidth = static_cast<int>(std::floor(fit));
    return { mapWidth, static_cast<int>(std::lround(mapWidth / shape)) };
}

} // namespace

std::optional<Paper> PaperNamed(std::string_view name)
{
    if (name.size() != 2)
        return std::nullopt;
    for (const PaperEntry& entry : kPapers)
        if ((name[0] == entry.name[0] || name[0] == entry.name[0] + ('a' - 'A')) && name[1] == entry.name[1])
            return entry.paper;
    return std::nullopt;
}

const char* PaperName(Paper paper)
{
    for (const PaperEntry& entry : kPapers)
        if (entry.paper == paper)
            return entry.name;
    return "";
}

int MaxDpiOfPaper(Paper paper)
{
    switch (paper) {
    case Paper::kA1:
    case Paper::kA0:
    case Paper::kB3:
    case Paper::kB2:
    case Paper::kB1: return kMaxPosterDpi;
    default: return kMaxPageDpi;
    }
}

PaperSize SizeOfPaper(Paper paper, bool landscape)
{
    for (const PaperEntry& entry : kPapers)
        if (entry.paper == paper)
            return landscape ? PaperSize { entry.portrait.heightMm, entry.portrait.widthMm } : entry.portrait;
    throw std::invalid_argument("unknown paper");
}

std::optional<PageFormat> PageFormatOfPath(std::string_view path)
{
    if (HasExtension(path, ".pdf"))
        return PageFormat::kPdf;
    if (HasExtension(path, ".png"))
        return PageFormat::kPng;
    return std::nullopt;
}

PageLayout LayOutPage(const PageOptions& options, int titleLines)
{
    return LayOutPage(options, SizeOfPaper(options.paper, options.landscape), options.dpi, titleLines);
}

PageLayout LayOutPage(const PageOptions& options, PaperSize size, int dpi, int titleLines)
{
    PageLayout page;
    page.dpi = dpi;
    page.pixelsPerMm = dpi / kMmPerInch;
    const double mm = page.pixelsPerMm;
    page.width = static_cast<int>(std::lround(size.widthMm * mm));
    page.height = static_cast<int>(std::lround(size.heightMm * mm));

    const double typeScale = std::clamp(std::min(size.widthMm, size.heightMm) / 210.0, 0.85, 2.0);
    const double t = kTextHeightMm * typeScale * mm;
    page.textHeight = t;

    const double margin = kPageMarginMm * mm;
    const double left = margin;
    const double right = page.width - margin;
    double top = margin;
    const double bottom = page.height - margin;

    page.titleLines = std::clamp(titleLines, 1, kMaxTitleLines);
    const double titleHeight =
        page.titleLines == 1 ? 1.6 * kTitleType * t : (page.titleLines * kLineEms * kSmallestTitleType + 0.6) * t;
    // Above and below the map, left and right of it: the graticule's labels beyond its ticks.
    const double labelBand = options.graticule ? (kLineEms * kGraticuleType + 0.55) * t : 0.4 * t;
    const double labelEms = options.region ? kMinuteLabelEms : kGraticuleLabelEms;
    const double labelColumn = options.graticule ? (labelEms * kGraticuleType + 0.7) * t : 0.4 * t;
    const bool furniture = options.legend || options.scaleBar;
    const double legendHeight = 10.4 * t;
    const double scaleBarHeight = 5.2 * t;
    const double furnitureHeight = furniture ? legendHeight : 0.0;
    const double creditsHeight = options.credits ? 2.2 * kCreditsType * t : 0.0;
    const double gap = 0.8 * t;
    // A landscape page has room beside the map rather than under it.
    const bool beside = furniture && size.widthMm > size.heightMm;
    const double besideWidth = beside ? std::max(32 * t, 0.22 * (right - left)) : 0.0;
    const double belowMap = labelBand + (furniture && !beside ? gap + furnitureHeight : 0);
    const double roomAbove = bottom - (creditsHeight > 0 ? gap + creditsHeight : 0);

    const double availableWidth = right - left - 2 * labelColumn - (beside ? gap + besideWidth : 0);
    const double availableHeight = roomAbove - top - titleHeight - labelBand - belowMap;
    if (options.region) {
        // A region fills the room, widened to its shape.
        page.regional = true;
        page.mapArea = WidenToShape(*options.region, availableWidth / availableHeight,
                                    options.regionLimit.value_or(FrameRect::Whole()));
        const MapFit map = FitMap(availableWidth, availableHeight, page.mapArea.Width() / page.mapArea.Height());
        page.mapWidth = map.width;
        page.mapHeight = map.height;
    } else {
        const double fit = std::min(availableWidth, availableHeight * kGridWidth / kGridHeight);
        if (!(fit >= 16))
            throw std::invalid_argument("用紙が小さすぎて、地図が入りません。");
        page.mapWidth = static_cast<int>(std::floor(fit));
        page.mapHeight = static_cast<int>(std::lround(page.mapWidth * double(kGridHeight) / kGridWidth));
    }
    page.mapScale = std::max((page.mapWidth + kGridWidth - 1) / kGridWidth, kMinPageScale);

    // The title, the map and what goes with it stand together in the middle of the room they leave;
    // the title centred over the map, as wide as the paper's margins let it be either side.
    top += std::max(0.0, (availableHeight - page.mapHeight) / 2);
    const double used = page.mapWidth + 2 * labelColumn + (beside ? gap + besideWidth : 0);
    const double mapLeft = left + std::max(0.0, (right - left - used) / 2) + labelColumn;
    page.mapX = static_cast<int>(std::lround(mapLeft));
    const double mapCentre = page.mapX + page.mapWidth / 2.0;
    const double titleHalf = std::max(0.0, std::min(mapCentre - left, right - mapCentre));
    page.title = { mapCentre - titleHalf, top, 2 * titleHalf, titleHeight };
    page.mapY = static_cast<int>(std::ceil(page.title.Bottom() + labelBand));
    page.furnitureBeside = beside;
    if (beside) {
        const double x = page.mapX + page.mapWidth + labelColumn + gap;
        page.legend = { x, double(page.mapY), besideWidth, options.legend ? furnitureHeight : 0.0 };
        page.scaleBar = { x, page.legend.Bottom() + (options.legend ? gap : 0.0), besideWidth, scaleBarHeight };
    } else if (furniture) {
        const double y = page.mapY + page.mapHeight + labelBand + gap;
        const double width = right - left;
        page.legend = { left, y, options.scaleBar ? 0.55 * width : width, furnitureHeight };
        page.scaleBar = { options.legend ? left + 0.6 * width : left, y, options.legend ? 0.4 * width : width,
                          scaleBarHeight };
    }
    page.credits = { left, bottom - creditsHeight, right - left, creditsHeight };
    page.labels = options.labels;
    page.labelRank = options.labelRank;

    // The graticule: the finest round interval whose meridians stand far enough apart, and their
    // labels clear of each other.
    const FrameRect& area = page.mapArea;
    const auto northWest = projection::LonLatAt(area.left, area.top);
    const auto southEast = projection::LonLatAt(area.right, area.bottom);
    const double mmPerDegree = page.mapWidth / mm * projection::kCellsPerDegree / area.Width();
    const double labelSpacingMm = (labelEms + kGraticuleLabelGapEms) * kGraticuleType * t / mm;
    const std::span<const double> intervals = page.regional ? std::span<const double>(kRegionGraticuleIntervals)
                                                            : std::span<const double>(kGraticuleIntervals);
    page.minuteLabels = page.regional;
    page.graticuleInterval = options.graticuleInterval.value_or(intervals.back());
    if (!options.graticuleInterval)
        for (double interval : intervals)
            if (interval * mmPerDegree >= std::max(kGraticuleSpacingMm, labelSpacingMm)) {
                page.graticuleInterval = interval;
                break;
            }
    for (double lon : Multiples(northWest.lon, southEast.lon, page.graticuleInterval))
        page.meridians.push_back({ lon, PageXOfLongitude(page, lon) });
    for (double lat : Multiples(southEast.lat, northWest.lat, page.graticuleInterval))
        page.parallels.push_back({ lat, PageYOfLatitude(page, lat) });

    // The scale bar: the round length nearest a fifth of the map's width, no longer than its room
    // allows beside its labels.
    page.scaleBarLatitude =
        options.scaleBarLatitude.value_or(projection::LonLatAt(kGridWidth / 2.0, (area.top + area.bottom) / 2).lat);
    const double kmPerPixel = KilometresPerPixel(page, page.scaleBarLatitude);
    const double wanted = page.mapWidth / 5.0 * kmPerPixel;
    const double longest = (page.scaleBar.width - 4 * t) * kmPerPixel;
    const std::span<const double> lengths =
        page.regional ? std::span<const double>(kRegionScaleBarLengthsKm) : std::span<const double>(kScaleBarLengthsKm);
    page.scaleBarKm = lengths.front();
    for (double km : lengths)
        if (km <= longest && std::abs(std::log(km / wanted)) < std::abs(std::log(page.scaleBarKm / wanted)))
            page.scaleBarKm = km;
    page.scaleBarLength = page.scaleBarKm / kmPerPixel;
    return page;
}

double PageXOfLongitude(const PageLayout& layout, double longitude)
{
    const double cellX = projection::CellPointOf(longitude, 0).x;
    return layout.mapX + (cellX - layout.mapArea.left) * layout.mapWidth / layout.mapArea.Width();
}

double PageYOfLatitude(const PageLayout& layout, double latitude)
{
    const double cellY = projection::CellPointOf(projection::kCentreLongitude, latitude).y;
    return layout.mapY + (cellY - layout.mapArea.top) * layout.mapHeight / layout.mapArea.Height();
}

double KilometresPerPixel(const PageLayout& layout, double latitude)
{
    const double kmPerDegree =
        kEarthRadiusKm * std::numbers::pi / 180.0 * std::cos(latitude * std::numbers::pi / 180.0);
    return kmPerDegree / projection::kCellsPerDegree * layout.mapArea.Width() / layout.mapWidth;
}

std::string ScaleRatioText(const PageLayout& layout)
{
    // Millimetres of the ground for one of the paper.
    const double denominator = KilometresPerPixel(layout, layout.scaleBarLatitude) * 1e6 * layout.pixelsPerMm;
    const double unit = std::pow(10.0, std::floor(std::log10(denominator)) - 1);
    const long long rounded = std::llround(std::round(denominator / unit) * unit);
    std::string digits = std::to_string(rounded);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return "1:" + digits;
}

std::string LongitudeLabel(double degrees, double interval, bool minutes)
{
    return (degrees < 0 ? "西経" : "東経")
        + (minutes ? MinutesText(degrees, interval) : DegreesText(degrees, interval) + "°");
}

std::string LatitudeLabel(double degrees, double interval, bool minutes)
{
    return (degrees < 0 ? "南緯" : "北緯")
        + (minutes ? MinutesText(degrees, interval) : DegreesText(degrees, interval) + "°");
}

std::string ScaleBarUnit(double barKm) { return barKm < 1 ? " m" : " km"; }

std::string ScaleBarLengthText(double km, double barKm)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", barKm < 1 ? km * 1000 : km);
    return text;
}

} // namespace orvane
