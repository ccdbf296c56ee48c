/*
 * Turns a map's affine placement into the text of two side files and gathers them with the image
 * into one set of files to write. A placement comes either from a pair of scales or from a frame
 * view, and both routes meet in the same two formatters, so the side files of one image agree.
 * Each side file is wrapped as a callback that feeds a byte sink, the form the image itself
 * arrives in. The set is then written in a single atomic call, after the check on the target path
 * has passed.
 */
#include "map/world_file.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "grid/projection.h"
#include "text/ascii.h"

#include <array>
#include <cstdio>
#include <sys/stat.h>

namespace orvane {
namespace {

// EPSG:3857 as GDAL writes it into its auxiliary files.
constexpr const char* kMercatorWkt =
    "PROJCS[\"WGS 84 / Pseudo-Mercator\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,"
    "298.257223563,AUTHORITY[\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,"
    "AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],"
    "AUTHORITY[\"EPSG\",\"4326\"]],PROJECTION[\"Mercator_1SP\"],PARAMETER[\"central_meridian\",0],"
    "PARAMETER[\"scale_factor\",1],PARAMETER[\"false_easting\",0],PARAMETER[\"false_northing\",0],"
    "UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH],"
    "EXTENSION[\"PROJ4\",\"+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 "
    "+units=m +nadgrids=@null +wktext +no_defs\"],AUTHORITY[\"EPSG\",\"3857\"]]";

// Enough digits that the number reads back as the same double.
std::string Number(double value)
{
    // The longest result is 24 characters (sign, 17 digits, point, and an exponent such as e-308),
    // so 32 bytes hold it with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The closure owns its copy of the text, since it runs only when the set is written, after the
// caller's string has gone.
std::function<void(const ByteSink&)> TextOf(std::string text)
{
    return [text = std::move(text)](const ByteSink& sink) {
        sink({ reinterpret_cast<const std::uint8_t*>(text.data()), text.size() });
    };
}

// The geotransform of a map of cellsPerPixel / pixelsPerCell cells a pixel; the top-left corner
// is the same at every size.
std::array<double, 6> GeoTransform(int cellsPerPixel, int pixelsPerCell)
{
    auto gt = projection::MercatorGeoTransform(cellsPerPixel);
    // Only the steps shrink: at 2 pixels a cell each is halved, while the corner in gt[0] and
    // gt[3] stays put.
    if (pixelsPerCell != 1) {
        gt[1] /= pixelsPerCell;
        gt[5] /= pixelsPerCell;
    }
    return gt;
}

} // namespace

std::string WorldFilePath(const std::string& pngPath)
{
    const bool png = HasExtension(pngPath, ".png");
    return (png ? pngPath.substr(0, pngPath.size() - 4) : pngPath) + ".pgw";
}

std::string AuxiliaryFilePath(const std::string& pngPath) { return pngPath + ".aux.xml"; }

namespace {

std::string WorldFileOf(const std::array<double, 6>& gt)
{
    // The geotransform holds the pixel's outer corner but a world file wants its centre, hence the
    // half steps: corner 1000 with step 10 gives 1005, and corner 2000 with step -10 gives 1995.
    return Number(gt[1]) + "\n0\n0\n" + Number(gt[5]) + "\n" + Number(gt[0] + gt[1] / 2) + "\n"
        + Number(gt[3] + gt[5] / 2) + "\n";
}

std::string AuxiliaryFileOf(const std::array<double, 6>& gt)
{
    std::string numbers;
    for (const double value : gt)
        numbers += (numbers.empty() ? "" : ", ") + Number(value);
    return "<PAMDataset>\n  <SRS dataAxisToSRSAxisMapping=\"1,2\">" + std::string(kMercatorWkt)
        + "</SRS>\n  <GeoTransform>" + numbers + "</GeoTransform>\n</PAMDataset>\n";
}

} // namespace

std::string WorldFileText(int cellsPerPixel, int pixelsPerCell)
{
    return WorldFileOf(GeoTransform(cellsPerPixel, pixelsPerCell));
}

std::string AuxiliaryFileText(int cellsPerPixel, int pixelsPerCell)
{
    return AuxiliaryFileOf(GeoTransform(cellsPerPixel, pixelsPerCell));
}

std::string WorldFileText(const FrameView& view) { return WorldFileOf(MercatorGeoTransformOf(view)); }

std::string AuxiliaryFileText(const FrameView& view) { return AuxiliaryFileOf(MercatorGeoTransformOf(view)); }

void AddImageFiles(std::vector<FileContent>& files, const std::string& pngPath,
                   const std::function<void(const ByteSink&)>& png, const WorldFiles& world)
{
    if (world.wanted) {
        struct stat info {};
        // A failed stat passes, as when no file is there yet. stat follows links, so a link to a
        // regular file passes too. Throwing here leaves `files` as it was.
        if (::stat(pngPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            throw SideFilesError(pngPath);
        files.push_back({ WorldFilePath(pngPath),
                          TextOf(world.view ? WorldFileText(*world.view)
                                            : WorldFileText(world.cellsPerPixel, world.pixelsPerCell)) });
        files.push_back({ AuxiliaryFilePath(pngPath),
                          TextOf(world.view ? AuxiliaryFileText(*world.view)
                                            : AuxiliaryFileText(world.cellsPerPixel, world.pixelsPerCell)) });
    }
    files.push_back({ pngPath, png });
}

void WriteWithWorldFiles(const std::string& pngPath, int cellsPerPixel, const std::function<void(const ByteSink&)>& png,
                         int pixelsPerCell)
{
    std::vector<FileContent> files;
    // With no view given, the two scales decide the placement.
    AddImageFiles(files, pngPath, png, { true, cellsPerPixel, pixelsPerCell });
    WriteFilesAtomically(files);
}

} // namespace orvane
