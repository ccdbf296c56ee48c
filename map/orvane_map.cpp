#include "orvane_map.h"

#include "error.h"

#include <array>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr std::array kLandPaletteNames = { "LandPalette01", "LandPalette02" };
constexpr std::array kSeaPaletteNames = { "SeaPalette01", "SeaPalette02" };

template <std::size_t N>
void LoadBuiltInPalettes(PaletteList& list, const std::array<const char*, N>& names)
{
    for (const char* name : names) {
        Bitmap image;
        // A palette that fails to load is left out without a word.
        if (LoadPngResource(image, name) && image.Format() == PixelFormat::k32Bit && image.Width() >= kPaletteWidth)
            list.Append(name, std::move(image));
    }
    if (list.Count() > 0)
        list.Select(0);
}

// Directories count as no file; links are followed.
bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace

std::string ExecutableDir()
{
    std::array<char, PATH_MAX> buffer {};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return ".";
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void OrvaneMap::FormCreate(const std::string& appDir, const std::string& gridPath)
{
    Repaint_OK = false;
    AppDir = appDir;
    if (gridPath.empty())
        LoadMapData();
    else
        LoadMapFile(gridPath);
    LoadPalettes();
    BaseBitmap = Bitmap(kBaseWidth, kBaseHeight, PixelFormat::k32Bit);
    WorkBitmap = Bitmap(kWorkWidth, kWorkHeight, PixelFormat::k32Bit);
    JapanBitmap = Bitmap();
    // Without the mask the single-colour land pass reports the missing rows when it runs.
    (void)LoadPngResource(JapanBitmap, "Japan1960");
}

void OrvaneMap::FormDestroy()
{
    BaseBitmap = Bitmap();
    WorkBitmap = Bitmap();
    JapanBitmap = Bitmap();
    FreePalettes();
}

std::string OrvaneMap::MapDataPath() const { return AppDir + "/JapanMap.dat"; }
std::string OrvaneMap::UserMapPath() const { return AppDir + "/UserMap.png"; }

void OrvaneMap::LoadMapData() { LoadMapFile(MapDataPath()); }

void OrvaneMap::LoadMapFile(const std::string& path)
{
    if (!FileExists(path))
        return;
    try {
        // The whole file is read before any cell is set, so a failed read leaves the grid at 0.
        MapData.Assign(ReadWholeFile(path, kGridFileSize));
    } catch (const std::exception& error) {
        m_reporter.ShowMessage(error.what());
    }
}

void OrvaneMap::LoadPalettes()
{
    LoadBuiltInPalettes(LandPalettes, kLandPaletteNames);
    LoadBuiltInPalettes(SeaPalettes, kSeaPaletteNames);
}

void OrvaneMap::FreePalettes()
{
    LandPalettes.FreeImages();
    SeaPalettes.FreeImages();
}

} // namespace orvane
