#include "read_size.h"

#include "core/error.h"
#include "gdal_handle.h"
#include "grid/map_geometry.h"
#include "gsi/gsi_dem_source.h"
#include "wording.h"

#include <gdal_alg.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace orvane::makedata {
namespace {

// 0, step, 2 step, ..., size: the cell edges sampled along one side of the map.
std::vector<double> Lattice(int size, int step)
{
    std::vector<double> edges;
    for (int i = 0; i < size; i += step)
        edges.push_back(i);
    edges.push_back(size);
    return edges;
}

std::string Millions(double pixels)
{
    const double millions = pixels / 1e6;
    return Format(millions < 10 ? "%.1f" : "%.0f", millions);
}

} // namespace

int SourcesPerPixel(GDALDatasetH src, int band)
{
    GDALDriverH driver = GDALGetDatasetDriver(src);
    if (!driver || std::strcmp(GDALGetDriverShortName(driver), "VRT") != 0)
        return 1;
    char** xmlText = GDALGetMetadata(src, "xml:VRT");
    const Xml xml(xmlText && xmlText[0] ? CPLParseXMLString(xmlText[0]) : nullptr);
    const CPLXMLNode* root = xml ? CPLGetXMLNode(xml.get(), "=VRTDataset") : nullptr;
    int bandsSeen = 0;
    for (const CPLXMLNode* node = root ? root->psChild : nullptr; node; node = node->psNext) {
        if (node->eType != CXT_Element || std::strcmp(node->pszValue, "VRTRasterBand") != 0)
            continue;
        ++bandsSeen;
        const int number = std::atoi(CPLGetXMLValue(node, "band", std::to_string(bandsSeen).c_str()));
        if (number != band)
            continue;
        if (std::strcmp(CPLGetXMLValue(node, "subClass", ""), "VRTDerivedRasterBand") != 0)
            return 1;
        int sources = 0;
        for (const CPLXMLNode* child = node->psChild; child; child = child->psNext)
            sources += child->eType == CXT_Element && std::string_view(child->pszValue).ends_with("Source");
        return std::max(1, sources);
    }
    return 1;
}

ReadSize EstimateRead(GDALDatasetH pixels, void* transformer, int sources, const TargetGrid& target)
{
    constexpr int kStep = 10;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double x0 = kInfinity, y0 = kInfinity, x1 = -kInfinity, y1 = -kInfinity;
    const std::vector<double> columns = Lattice(target.latticeColumns, kStep);
    for (const double row : Lattice(target.latticeRows, kStep)) {
        std::vector<double> xs = columns, ys(columns.size(), row), zs(columns.size(), 0.0);
        std::vector<int> ok(columns.size(), 0);
        GDALGenImgProjTransform(transformer, TRUE, static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data(),
                                ok.data());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (!ok[i])
                continue;
            x0 = std::min(x0, xs[i]), x1 = std::max(x1, xs[i]);
            y0 = std::min(y0, ys[i]), y1 = std::max(y1, ys[i]);
        }
    }
    const auto span = [](double from, double to, double size) {
        return from < to ? std::clamp(to, 0.0, size) - std::clamp(from, 0.0, size) : 0.0;
    };
    ReadSize read { span(x0, x1, GDALGetRasterXSize(pixels)), span(y0, y1, GDALGetRasterYSize(pixels)), sources };
    if (gsi::IsMeshMosaic(pixels))
        read.share = gsi::ShareWithMeshes(pixels, std::max(0.0, x0), std::max(0.0, y0),
                                          std::max(0.0, x0) + read.columns, std::max(0.0, y0) + read.rows);
    return read;
}

std::string Describe(const ReadSize& read)
{
    std::string text = Format("about %s million of its pixels lie under the map (%.0f x %.0f)",
                              Millions(read.Window()).c_str(), read.columns, read.rows);
    if (read.sources > 1)
        text += Format(", in each of the %d sources its band combines, %s million in all", read.sources,
                       Millions(read.Total()).c_str());
    if (read.share < 1)
        text += Format(", %s million of them in its meshes", Millions(read.Total()).c_str());
    return text;
}

std::string ShrinkAdvice(const ReadSize& read)
{
    return read.sources > 1 ? "write it out once with gdal_translate, or make a coarser copy with gdalwarp -tr"
                            : "make overviews with gdaladdo, or a coarser copy with gdalwarp -tr";
}

// "mode" counts the values of each cell and takes several times as long a pixel as the other
// methods, so it gets half as many.
void CheckReadSize(const ReadSize& read, const std::string& method, const Options& options)
{
    const bool mode = method == "mode";
    const double limit = static_cast<double>(kMaxSourcePixels) / (mode ? 2 : 1);
    if (read.Total() <= limit)
        return;
    throw Error(Quoted(options.input) + " is too large: " + Describe(read) + "; this tool reads at most "
                + Millions(limit) + " million" + (mode ? " with --resampling mode" : "") + "; " + ShrinkAdvice(read));
}

} // namespace orvane::makedata
