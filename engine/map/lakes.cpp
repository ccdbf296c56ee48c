#include "map/lakes.h"

#include "core/file_io.h"
#include "grid/grid_location.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace orvane {

const std::vector<LandRing>& InstalledLakes(const std::string& appDir)
{
    static std::mutex mutex;
    static std::map<std::string, std::vector<LandRing>> read;
    const std::lock_guard lock(mutex);
    if (const auto found = read.find(appDir); found != read.end())
        return found->second;
    std::vector<LandRing> lakes;
    for (const std::string& folder : GridFolders(appDir)) {
        const std::filesystem::path file = std::filesystem::path(folder) / kLakesFileName;
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            continue;
        // A few kilobytes; anything past a megabyte is no lake file of ours.
        lakes = ReadLandPolygons(ReadWholeFile(file.string(), std::size_t { 1 } << 20), file.string());
        std::erase_if(lakes, [](const LandRing& ring) { return ring.landClass != LandClass::kLake; });
        break;
    }
    return read.emplace(appDir, std::move(lakes)).first->second;
}

} // namespace orvane
