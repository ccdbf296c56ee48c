// Bytes of any length as a region grid named by --grid: read whole or refused in words, never
// more cells than its header and its length agree on.
#include "map/orvane_map.h"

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
    orvane::RecordingReporter reporter;
    orvane::OrvaneMap map(reporter);
    const std::string path = folder.path + "/region.grid";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const orvane::GridLoad load = map.FormCreate(folder.path, path);
    const bool read = load == orvane::GridLoad::kLoaded;
    // Read, it is a grid of its size or a region grid of its header's; refused, it says why.
    if (read == !reporter.messages.empty())
        __builtin_trap();
    if (read && !map.RegionData.IsEmpty() && map.RegionData.Shape().FileSize() != size)
        __builtin_trap();
    if (read && !map.RegionData.IsEmpty()) {
        const orvane::GridCells cells = map.RegionData.Cells();
        volatile std::int16_t last = cells.Row(cells.Height() - 1).back();
        (void)last;
    }
    return 0;
}
