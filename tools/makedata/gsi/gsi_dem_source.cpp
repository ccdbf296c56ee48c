/*
 * Finds the meshes of GSI's DEM in a file, a zip or a folder, and shows those of one cell size to
 * GDAL as a single raster. The search reads headers only: it goes through folders and zips, tells
 * meshes from other XML files by their first bytes, and keeps a path and a header for what it
 * accepts. The mosaic is laid out from those headers, with an index from blocks to the meshes over
 * them. Heights are read later, when GDAL asks the band for a block; the band passes the call to
 * its dataset, and a failure there becomes a GDAL error.
 */
#include "gsi/gsi_dem_source.h"

#include "core/error.h"
#include "text/ascii.h"
#include "wording.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

namespace orvane::makedata::gsi {
namespace {

namespace fs = std::filesystem;

// How far into a file its kind shows: the <DEM> of a mesh file starts within its first lines.
constexpr std::size_t kSniffBytes = 8192;
// Zips of zips are as deep as the download service packs them; no deeper is looked into.
constexpr int kMaxZipDepth = 2;
// Files of a folder looked at, at most: a folder of a whole country's meshes holds some 5000.
constexpr std::size_t kMaxFolderFiles = 200'000;

// A file of GDAL's file layer, closed when done.
class VsiFile {
public:
    explicit VsiFile(const std::string& path)
        : m_file(VSIFOpenL(path.c_str(), "rb"))
    {
    }
    ~VsiFile()
    {
        if (m_file)
            VSIFCloseL(m_file);
    }
    VsiFile(const VsiFile&) = delete;
    VsiFile& operator=(const VsiFile&) = delete;
    [[nodiscard]] bool IsOpen() const { return m_file != nullptr; }
    // Returns the bytes read, fewer than asked for near the end of the file and 0 at it, which is
    // how ReadMesh learns that the file is over.
    std::size_t Read(std::span<char> buffer) { return VSIFReadL(buffer.data(), 1, buffer.size(), m_file); }

private:
    VSILFILE* m_file;
};

// A file that cannot be opened gives an empty string, which LooksLikeMesh turns down, so the
// search passes over it without an error.
std::string StartOf(const std::string& path)
{
    VsiFile file(path);
    if (!file.IsOpen())
        return {};
    std::string start(kSniffBytes, '\0');
    start.resize(file.Read(start));
    return start;
}

bool IsZipName(std::string_view name) { return HasExtension(name, ".zip"); }
bool IsXmlName(std::string_view name) { return HasExtension(name, ".xml"); }

// A zip, by the name GDAL's file layer opens it by (a file, or a member of another zip), as the
// folder of its members.
std::string ZipRoot(const std::string& zip) { return "/vsizip/" + (zip.starts_with("/vsi") ? "{" + zip + "}" : zip); }

// A zip inside a zip needs the braces ZipRoot puts round it: member b.zip of /d/a.zip is
// /vsizip//d/a.zip/b.zip, and m.xml within that is /vsizip/{/vsizip//d/a.zip/b.zip}/m.xml.
std::string MemberPath(const std::string& zip, const std::string& member) { return ZipRoot(zip) + "/" + member; }

MeshHeader HeaderOf(const std::string& path, const std::string& shown)
{
    VsiFile file(path);
    if (!file.IsOpen())
        throw Error("cannot read " + Quoted(shown));
    try {
        // With headerOnly set the parse stops where the heights start, so a search through
        // thousands of files does not parse their heights.
        return ReadMesh([&](std::span<char> buffer) { return file.Read(buffer); }, true).header;
    } catch (const MeshError& error) {
        throw Error(Quoted(shown) + " is not a mesh of GSI's DEM as its layout has it: " + error.what());
    }
}

// The name a member is shown by in messages: the input, then the members within it.
std::string Shown(const std::string& shownZip, const std::string& member) { return shownZip + ": " + member; }

void AddMeshFile(const std::string& path, const std::string& shown, std::vector<MeshFile>& found)
{
    found.push_back({ path, HeaderOf(path, shown) });
}

// `depth` is 1 for a zip found on disk and 2 for a zip inside it; a zip met at depth 2 is passed
// over. Members that are neither zips nor meshes are skipped without a message.
void AddZip(const std::string& zip, const std::string& shown, int depth, std::vector<MeshFile>& found)
{
    const std::unique_ptr<char*, decltype(&CSLDestroy)> names(VSIReadDirRecursive(ZipRoot(zip).c_str()), CSLDestroy);
    std::vector<std::string> members;
    for (char** name = names.get(); name && *name; ++name)
        members.emplace_back(*name);
    // The order of the meshes has effects later: the first of a group sets the mosaic's block
    // size, and where two meshes overlap the later one is written over the earlier. Sorting makes
    // that order independent of the archive's.
    std::ranges::sort(members);
    for (const std::string& member : members) {
        const std::string path = MemberPath(zip, member);
        if (IsXmlName(member) && LooksLikeMesh(StartOf(path)))
            AddMeshFile(path, Shown(shown, member), found);
        else if (IsZipName(member) && depth < kMaxZipDepth)
            AddZip(path, Shown(shown, member), depth + 1, found);
    }
}

void AddFile(const std::string& file, std::vector<MeshFile>& found)
{
    if (IsZipName(file))
        AddZip(file, file, 1, found);
    else if (IsXmlName(file) && LooksLikeMesh(StartOf(file)))
        AddMeshFile(file, file, found);
}

// Whether a folder holds mesh files or zips, looking no deeper than its own files and one level
// of folders: a folder GDAL opens (an ESRI grid) holds neither.
bool FolderHoldsMeshes(const fs::path& folder)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         it != end && !error; it.increment(error)) {
        // The folder's own entries have depth 0 and those of its subfolders depth 1. Deeper ones
        // are stepped over and not descended into.
        if (it.depth() > 1) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        // An error set here does not end the walk, since increment sets `error` anew before the
        // loop tests it.
        if (it->is_regular_file(error) && (IsZipName(name) || (IsXmlName(name) && LooksLikeMesh(StartOf(it->path())))))
            return true;
    }
    return false;
}

} // namespace

// A zip is accepted by its name alone, so one without meshes passes here and is refused by
// FindMeshFiles.
bool IsMeshSource(const std::string& input)
{
    std::error_code error;
    if (fs::is_directory(input, error))
        return FolderHoldsMeshes(input);
    if (!fs::is_regular_file(input, error))
        return false;
    return IsZipName(input) || (IsXmlName(input) && LooksLikeMesh(StartOf(input)));
}

std::vector<MeshFile> FindMeshFiles(const std::string& input)
{
    std::vector<MeshFile> found;
    std::error_code error;
    if (fs::is_directory(input, error)) {
        std::vector<std::string> files;
        for (fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, error), end;
             it != end && !error && files.size() < kMaxFolderFiles; it.increment(error))
            if (it->is_regular_file(error))
                files.push_back(it->path().string());
        std::ranges::sort(files);
        for (const std::string& file : files)
            AddFile(file, found);
    } else {
        AddFile(input, found);
    }
    if (found.empty())
        throw Error(Quoted(input)
                    + " holds no mesh of GSI's DEM (JPGIS GML files of <DEM>, as the download service "
                      "hands them out)");
    return found;
}

std::vector<std::vector<MeshFile>> GroupsByCellSize(std::vector<MeshFile> meshes)
{
    // Cells alike within a millionth of their size are one size.
    const auto key = [](const MeshFile& mesh) {
        // The sizes are in degrees, and 3.6e9 turns them into whole millionths of an arc second: a
        // cell 0.2 arc seconds wide gives 200000. Rounding lets sizes that differ just by
        // floating-point noise share a key.
        return std::pair { std::llround(mesh.header.CellWidth() * 3.6e9),
                           std::llround(mesh.header.CellHeight() * 3.6e9) };
    };
    std::map<std::pair<long long, long long>, std::vector<MeshFile>> groups;
    for (MeshFile& mesh : meshes)
        groups[key(mesh)].push_back(std::move(mesh));
    std::vector<std::vector<MeshFile>> ordered;
    for (auto& [size, group] : groups)
        ordered.push_back(std::move(group));
    // A group is made together with its first mesh, so front() is there. The finest group is the
    // one whose cells have the smallest area.
    std::ranges::stable_sort(ordered, [](const auto& a, const auto& b) {
        return a.front().header.CellWidth() * a.front().header.CellHeight()
            < b.front().header.CellWidth() * b.front().header.CellHeight();
    });
    return ordered;
}

namespace {

class MeshMosaicDataset;

class MeshMosaicBand final : public GDALRasterBand {
public:
    MeshMosaicBand(MeshMosaicDataset* dataset, int blockWidth, int blockHeight);
    double GetNoDataValue(int* hasNoData) override
    {
        if (hasNoData)
            *hasNoData = TRUE;
        return kMeshNoData;
    }
    const char* GetUnitType() override { return "m"; }

protected:
    CPLErr IReadBlock(int blockX, int blockY, void* data) override;
};

// Where a mesh lies in the mosaic, in its pixels.
struct PlacedMesh {
    MeshFile file;
    int x { 0 }, y { 0 };
};

class MeshMosaicDataset final : public GDALDataset {
public:
    // `meshes` must not be empty and must share one cell size: the first mesh's cell size, columns
    // and rows serve for the whole raster.
    MeshMosaicDataset(std::vector<MeshFile> meshes, const std::string& name)
    {
        const MeshHeader first = meshes.front().header; // a copy: the meshes are moved from below
        m_cellWidth = first.CellWidth();
        m_cellHeight = first.CellHeight();
        m_west = first.west;
        m_north = first.north;
        double east = first.east, south = first.south;
        for (const MeshFile& mesh : meshes) {
            m_west = std::min(m_west, mesh.header.west);
            m_north = std::max(m_north, mesh.header.north);
            east = std::max(east, mesh.header.east);
            south = std::min(south, mesh.header.south);
        }
        // Rounding takes off the floating-point error of the division: two meshes side by side,
        // each 0.0125 degrees wide with 225 columns, make 0.025 / (0.0125 / 225) = 450 pixels.
        nRasterXSize = static_cast<int>(std::lround((east - m_west) / m_cellWidth));
        nRasterYSize = static_cast<int>(std::lround((m_north - south) / m_cellHeight));
        m_blockWidth = first.columns;
        m_blockHeight = first.rows;
        for (MeshFile& mesh : meshes) {
            PlacedMesh placed { std::move(mesh) };
            placed.x = static_cast<int>(std::lround((placed.file.header.west - m_west) / m_cellWidth));
            placed.y = static_cast<int>(std::lround((m_north - placed.file.header.north) / m_cellHeight));
            const int index = static_cast<int>(m_meshes.size());
            // Lists the mesh under every block it touches. With blocks and meshes 225 wide, a mesh
            // at x = 225 falls in block 1 alone, while one at x = 300 reaches to 525 and falls in
            // blocks 1 and 2.
            for (int by = placed.y / m_blockHeight; by * m_blockHeight < placed.y + placed.file.header.rows; ++by)
                for (int bx = placed.x / m_blockWidth; bx * m_blockWidth < placed.x + placed.file.header.columns; ++bx)
                    m_blocks[{ bx, by }].push_back(index);
            m_meshes.push_back(std::move(placed));
        }
        m_srs.importFromEPSG(6668);
        // Without this EPSG:6668 has latitude first, whereas the geotransform gives longitude as
        // x.
        m_srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        SetDescription(name.c_str());
        SetMetadataItem("title", ("国土地理院 基盤地図情報数値標高モデル (" + first.type + ")").c_str());
        // The dataset owns the band from here on and deletes it.
        SetBand(1, new MeshMosaicBand(this, m_blockWidth, m_blockHeight));
    }

    CPLErr GetGeoTransform(double* gt) override
    {
        // The cell height is negative because row 0 is the northern edge and latitude falls as
        // rows grow.
        const double transform[6] = { m_west, m_cellWidth, 0, m_north, 0, -m_cellHeight };
        std::copy(std::begin(transform), std::end(transform), gt);
        return CE_None;
    }
    const OGRSpatialReference* GetSpatialRef() const override { return &m_srs; }

    // The share of a window of pixels the meshes cover; they do not overlap.
    [[nodiscard]] double ShareWithMeshes(double x0, double y0, double x1, double y1) const
    {
        const double window = (x1 - x0) * (y1 - y0);
        if (!(window > 0))
            return 0;
        double covered = 0;
        for (const PlacedMesh& mesh : m_meshes) {
            const double width = std::min(x1, double(mesh.x + mesh.file.header.columns)) - std::max(x0, double(mesh.x));
            const double height = std::min(y1, double(mesh.y + mesh.file.header.rows)) - std::max(y0, double(mesh.y));
            // Both sides are tested, as two negative ones would multiply to a positive area.
            if (width > 0 && height > 0)
                covered += width * height;
        }
        return std::min(1.0, covered / window);
    }

    // Block (bx, by) from the meshes over it.
    CPLErr ReadBlock(int blockX, int blockY, float* block)
    {
        // Filled first, since the meshes may cover just part of the block and their voids are
        // skipped below.
        std::fill(block, block + std::size_t(m_blockWidth) * std::size_t(m_blockHeight), float(kMeshNoData));
        const auto found = m_blocks.find({ blockX, blockY });
        if (found == m_blocks.end())
            return CE_None;
        for (const int index : found->second) {
            const PlacedMesh& placed = m_meshes[static_cast<std::size_t>(index)];
            const Mesh& mesh = Load(index);
            const MeshHeader& h = mesh.header;
            const int left = blockX * m_blockWidth, top = blockY * m_blockHeight;
            // Copies the part of the mesh that lies inside the block. With blocks 225 wide and a
            // mesh at x = 300, block 1 (pixels 225 to 449) takes columns 0 to 149 and block 2 goes
            // on from column 150.
            for (int row = std::max(0, top - placed.y); row < h.rows && placed.y + row < top + m_blockHeight; ++row)
                for (int column = std::max(0, left - placed.x);
                     column < h.columns && placed.x + column < left + m_blockWidth; ++column) {
                    const float value = mesh.heights[std::size_t(row) * std::size_t(h.columns) + std::size_t(column)];
                    // NaN marks a void; skipping it keeps a height another mesh has put there.
                    if (!std::isnan(value))
                        block[std::size_t(placed.y + row - top) * std::size_t(m_blockWidth)
                              + std::size_t(placed.x + column - left)] = value;
                }
        }
        return CE_None;
    }

private:
    // A mesh's heights, read from its file; the last one is kept, for a mesh over several blocks.
    const Mesh& Load(int index)
    {
        if (index == m_loadedIndex)
            return m_loaded;
        const MeshFile& file = m_meshes[static_cast<std::size_t>(index)].file;
        VsiFile in(file.path);
        if (!in.IsOpen())
            throw MeshError("cannot read " + file.path);
        m_loaded = ReadMesh([&](std::span<char> buffer) { return in.Read(buffer); });
        if (m_loaded.header.columns != file.header.columns || m_loaded.header.rows != file.header.rows)
            throw MeshError(file.path + " changed while it was read");
        m_loadedIndex = index;
        return m_loaded;
    }

    double m_west { 0 }, m_north { 0 }, m_cellWidth { 0 }, m_cellHeight { 0 };
    int m_blockWidth { 0 }, m_blockHeight { 0 };
    std::vector<PlacedMesh> m_meshes;
    // From a block's column and row to indexes into m_meshes, in the order the meshes were given.
    // A block without a mesh has no entry.
    std::map<std::pair<int, int>, std::vector<int>> m_blocks;
    OGRSpatialReference m_srs;
    int m_loadedIndex { -1 };
    Mesh m_loaded;
};

MeshMosaicBand::MeshMosaicBand(MeshMosaicDataset* dataset, int blockWidth, int blockHeight)
{
    poDS = dataset;
    nBand = 1;
    // Must stay in step with the float pointer IReadBlock casts GDAL's buffer to.
    eDataType = GDT_Float32;
    nBlockXSize = blockWidth;
    nBlockYSize = blockHeight;
}

CPLErr MeshMosaicBand::IReadBlock(int blockX, int blockY, void* data)
{
    // Exceptions are turned into GDAL's own errors here so that none unwinds through GDAL. The
    // out-of-memory number is the one GdalRanOutOfMemory tests for.
    try {
        return static_cast<MeshMosaicDataset*>(poDS)->ReadBlock(blockX, blockY, static_cast<float*>(data));
    } catch (const std::bad_alloc&) {
        CPLError(CE_Failure, CPLE_OutOfMemory, "cannot allocate a mesh of GSI's DEM");
    } catch (const std::exception& error) {
        CPLError(CE_Failure, CPLE_AppDefined, "%s", error.what());
    }
    return CE_Failure;
}

} // namespace

bool IsMeshMosaic(GDALDatasetH dataset)
{
    return dynamic_cast<MeshMosaicDataset*>(GDALDataset::FromHandle(dataset)) != nullptr;
}

double ShareWithMeshes(GDALDatasetH dataset, double x0, double y0, double x1, double y1)
{
    const auto* mosaic = dynamic_cast<MeshMosaicDataset*>(GDALDataset::FromHandle(dataset));
    // A dataset of another kind counts as wholly covered.
    return mosaic ? mosaic->ShareWithMeshes(x0, y0, x1, y1) : 1.0;
}

Dataset MeshMosaic(std::vector<MeshFile> meshes, const std::string& name)
{
    // The dataset's constructor reads the first mesh, so an empty list must stop here.
    if (meshes.empty())
        throw Error(Quoted(name) + " holds no mesh");
    return Dataset(GDALDataset::ToHandle(new MeshMosaicDataset(std::move(meshes), name)));
}

} // namespace orvane::makedata::gsi
