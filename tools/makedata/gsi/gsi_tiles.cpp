#include "gsi/gsi_tiles.h"

#include "core/error.h"
#include "text/ascii.h"
#include "wording.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <memory>
#include <vector>

namespace orvane::makedata::gsi {
namespace {

namespace fs = std::filesystem;

// Half the world's width in EPSG:3857 metres: pi times the sphere's radius.
constexpr double kHalfWorld = 20037508.342789244;
constexpr std::uint32_t kNoDataValue = 1u << 23;

std::optional<int> NumberNamed(const fs::path& path)
{
    const std::string name = path.filename().string();
    int value = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (name.empty() || error != std::errc() || end != name.data() + name.size() || value < 0)
        return std::nullopt;
    return value;
}

// Whether `folder` is a zoom level's: a folder of column folders, one of which holds a tile.
bool IsLevelFolder(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator column(folder, error), end; column != end && !error; column.increment(error)) {
        if (!column->is_directory(error) || !NumberNamed(column->path()))
            continue;
        for (fs::directory_iterator tile(column->path(), error), last; tile != last && !error; tile.increment(error))
            if (tile->is_regular_file(error) && HasExtension(tile->path().string(), ".png")
                && NumberNamed(tile->path().stem()))
                return true;
    }
    return false;
}

struct Level {
    int zoom { 0 };
    fs::path folder;
};

// The zoom levels of a folder, finest first.
std::vector<Level> LevelsOf(const std::string& input)
{
    std::vector<Level> levels;
    std::error_code error;
    const fs::path root(input);
    for (fs::directory_iterator level(root, error), end; level != end && !error; level.increment(error)) {
        const std::optional<int> zoom = NumberNamed(level->path());
        if (zoom && *zoom <= kMaxTileZoom && level->is_directory(error) && IsLevelFolder(level->path()))
            levels.push_back({ *zoom, level->path() });
    }
    if (levels.empty()) {
        const std::optional<int> zoom = NumberNamed(fs::absolute(root, error).lexically_normal());
        if (zoom && *zoom <= kMaxTileZoom && IsLevelFolder(root))
            levels.push_back({ *zoom, root });
    }
    std::ranges::sort(levels, [](const Level& a, const Level& b) { return a.zoom > b.zoom; });
    return levels;
}

class TileDataset;

class TileBand final : public GDALRasterBand {
public:
    explicit TileBand(TileDataset* dataset);
    double GetNoDataValue(int* hasNoData) override
    {
        if (hasNoData)
            *hasNoData = TRUE;
        return kTileNoData;
    }
    const char* GetUnitType() override { return "m"; }
    int GetOverviewCount() override;
    GDALRasterBand* GetOverview(int index) override;

protected:
    CPLErr IReadBlock(int blockX, int blockY, void* data) override;
};

class TileDataset final : public GDALDataset {
public:
    TileDataset(const Level& level, const std::string& name)
        : m_level(level)
    {
        nRasterXSize = nRasterYSize = kTileSize << level.zoom;
        m_srs.importFromEPSG(3857);
        m_srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        SetDescription(name.c_str());
        SetMetadataItem("title", "国土地理院 標高タイル");
        SetBand(1, new TileBand(this));
    }

    CPLErr GetGeoTransform(double* gt) override
    {
        const double pixel = 2 * kHalfWorld / nRasterXSize;
        const double transform[6] = { -kHalfWorld, pixel, 0, kHalfWorld, 0, -pixel };
        std::copy(std::begin(transform), std::end(transform), gt);
        return CE_None;
    }
    const OGRSpatialReference* GetSpatialRef() const override { return &m_srs; }

    void AddOverview(std::unique_ptr<TileDataset> overview) { m_overviews.push_back(std::move(overview)); }
    [[nodiscard]] int OverviewCount() const { return static_cast<int>(m_overviews.size()); }
    [[nodiscard]] TileDataset* Overview(int index) const
    {
        return index >= 0 && index < OverviewCount() ? m_overviews[static_cast<std::size_t>(index)].get() : nullptr;
    }

    // Tile (x, y) of the level into `block`, or no data where there is no tile.
    CPLErr ReadTile(int x, int y, float* block) const
    {
        std::fill(block, block + kTileSize * kTileSize, float(kTileNoData));
        const fs::path tile = m_level.folder / std::to_string(x) / (std::to_string(y) + ".png");
        std::error_code error;
        if (!fs::is_regular_file(tile, error))
            return CE_None;
        const char* const drivers[] = { "PNG", nullptr };
        const std::unique_ptr<GDALDataset> png(
            GDALDataset::Open(tile.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
        if (!png || png->GetRasterXSize() != kTileSize || png->GetRasterYSize() != kTileSize)
            throw Error(Quoted(tile.string()) + " is not a 256 x 256 PNG tile");
        return DecodeTile(*png, block);
    }

private:
    static CPLErr DecodeTile(GDALDataset& png, float* block)
    {
        const int bands = png.GetRasterCount();
        constexpr std::size_t kPixels = kTileSize * kTileSize;
        std::array<std::vector<std::uint8_t>, 4> channels;
        for (int b = 0; b < std::min(bands, 4); ++b) {
            channels[static_cast<std::size_t>(b)].resize(kPixels);
            if (png.GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, kTileSize, kTileSize,
                                                   channels[static_cast<std::size_t>(b)].data(), kTileSize, kTileSize,
                                                   GDT_Byte, 0, 0, nullptr)
                != CE_None)
                return CE_Failure;
        }
        const GDALColorTable* palette = bands == 1 ? png.GetRasterBand(1)->GetColorTable() : nullptr;
        if (bands < 3 && !palette)
            throw Error(std::string(png.GetDescription()) + " is not an RGB tile");
        for (std::size_t i = 0; i < kPixels; ++i) {
            std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
            if (palette) {
                const GDALColorEntry* entry = palette->GetColorEntry(channels[0][i]);
                if (!entry)
                    continue;
                red = static_cast<std::uint8_t>(entry->c1), green = static_cast<std::uint8_t>(entry->c2);
                blue = static_cast<std::uint8_t>(entry->c3), alpha = static_cast<std::uint8_t>(entry->c4);
            } else {
                red = channels[0][i], green = channels[1][i], blue = channels[2][i];
                alpha = bands >= 4 ? channels[3][i] : 255;
            }
            if (alpha == 0)
                continue;
            if (const std::optional<double> height = TileHeight(red, green, blue))
                block[i] = static_cast<float>(*height);
        }
        return CE_None;
    }

    Level m_level;
    OGRSpatialReference m_srs;
    std::vector<std::unique_ptr<TileDataset>> m_overviews;
};

TileBand::TileBand(TileDataset* dataset)
{
    poDS = dataset;
    nBand = 1;
    eDataType = GDT_Float32;
    nBlockXSize = nBlockYSize = kTileSize;
}

int TileBand::GetOverviewCount() { return static_cast<TileDataset*>(poDS)->OverviewCount(); }

GDALRasterBand* TileBand::GetOverview(int index)
{
    TileDataset* overview = static_cast<TileDataset*>(poDS)->Overview(index);
    return overview ? overview->GetRasterBand(1) : nullptr;
}

CPLErr TileBand::IReadBlock(int blockX, int blockY, void* data)
{
    try {
        return static_cast<TileDataset*>(poDS)->ReadTile(blockX, blockY, static_cast<float*>(data));
    } catch (const std::bad_alloc&) {
        CPLError(CE_Failure, CPLE_OutOfMemory, "cannot allocate a tile");
    } catch (const std::exception& error) {
        CPLError(CE_Failure, CPLE_AppDefined, "%s", error.what());
    }
    return CE_Failure;
}

} // namespace

std::optional<double> TileHeight(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const std::uint32_t value = std::uint32_t { red } << 16 | std::uint32_t { green } << 8 | blue;
    if (value == kNoDataValue)
        return std::nullopt;
    const double hundredths = value < kNoDataValue ? double(value) : double(value) - double(1u << 24);
    return hundredths * 0.01;
}

bool IsTileFolder(const std::string& input)
{
    std::error_code error;
    return fs::is_directory(input, error) && !LevelsOf(input).empty();
}

Dataset TilePyramid(const std::string& input)
{
    const std::vector<Level> levels = LevelsOf(input);
    if (levels.empty())
        throw Error(Quoted(input) + " holds no tiles z/x/y.png");
    auto finest = std::make_unique<TileDataset>(levels.front(), input);
    for (std::size_t i = 1; i < levels.size(); ++i)
        finest->AddOverview(std::make_unique<TileDataset>(levels[i], input));
    return Dataset(GDALDataset::ToHandle(finest.release()));
}

bool IsTilePyramid(GDALDatasetH dataset) { return dynamic_cast<TileDataset*>(GDALDataset::FromHandle(dataset)); }

} // namespace orvane::makedata::gsi
