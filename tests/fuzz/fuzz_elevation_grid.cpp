// Bytes of any length as JapanMap.dat, read from a file as start-up reads it. (The passes take
// any height; a unit test runs them over every int16 value.)
#include "map/orvane_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct Folder {
    std::string path;
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Folder folder;
    static orvane::RecordingReporter reporter;
    static const std::unique_ptr<orvane::OrvaneMap> map = [] {
        auto made = std::make_unique<orvane::OrvaneMap>(reporter);
        made->FormCreate(folder.path);
        return made;
    }();
    const std::string path = folder.path + "/JapanMap.dat";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    map->LoadMapData();
    // Every cell past the data is sea level.
    const std::size_t values = std::min(size, orvane::kGridFileSize) / 2;
    if (values < orvane::kGridCells && map->MapData.At(959, 969) != 0)
        __builtin_trap();
    if (values > 0) {
        const std::size_t last = values - 1;
        const int x = static_cast<int>(last % orvane::kGridWidth), y = static_cast<int>(last / orvane::kGridWidth);
        if (map->MapData.At(x, y) != static_cast<std::int16_t>(data[2 * last] | data[2 * last + 1] << 8))
            __builtin_trap();
    }
    if (!reporter.messages.empty())
        __builtin_trap();
    return 0;
}
