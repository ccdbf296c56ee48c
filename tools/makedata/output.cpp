// JapanMap.dat written: checked before the warp, created only once the map is made.
#include "core/atomic_file.h"
#include "core/error.h"
#include "grid/grid_file.h"
#include "grid/grid_source.h"
#include "grid/region_grid.h"
#include "makedata.h"
#include "wording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orvane::makedata {
namespace {

namespace fs = std::filesystem;

// The reason for a failed write of the output, in the words of the C library.
std::string WriteFailure(int errnum)
{
    return errnum == EEXIST ? std::string("it appeared while running; use --force to replace it")
                            : std::string(std::strerror(errnum));
}

// Why the output's folder cannot take it, as an errno value, or 0. Where a file is there already,
// an unwritable folder is left to the writer, which may still write into the file.
int FolderFailure(const fs::path& output)
{
    const std::string folder = FolderOf(output.string());
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    std::error_code ec;
    if (!fs::exists(output, ec) && ::access(folder.c_str(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}

// What can be known about the output before the warp, which may take a while: it is a file name,
// it is new (or may be replaced), and its folder is there to take it. The write itself checks
// again.
void CheckOutput(const Options& options)
{
    const fs::path output(options.output);
    std::error_code ec;
    if (output.empty())
        throw Error("the output file name is empty");
    if (fs::is_directory(output, ec))
        throw Error(Quoted(options.output) + " is a folder");
    if (!options.force && fs::exists(fs::symlink_status(output, ec)))
        throw Error(Quoted(options.output) + " already exists; use --force to replace it");
    if (const int failure = FolderFailure(output))
        throw Error("cannot write " + Quoted(options.output) + ": " + WriteFailure(failure));
}

// The side file beside the grid, replaced whole. It follows the grid: a side file left from a grid
// before names that grid's length and CRC-32, so a run stopped between the two leaves a side file
// that no page reads.
void WriteSourceFile(const std::string& grid, const std::string& text)
{
    const std::string path = GridSourcePath(grid);
    try {
        WriteFileAtomically(
            path,
            [&text](const ByteSink& sink) {
                sink(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            },
            ExistingFile::kReplace);
    } catch (const FileCreateError& error) {
        throw Error("cannot write " + Quoted(path) + ": " + WriteFailure(error.SystemError()));
    }
}

} // namespace

HeightGrid BuildJapanMap(const Options& options)
{
    const bool toStandardOutput = options.output == kStandardOutput;
    if (!toStandardOutput)
        CheckOutput(options);

    // The warp takes most of the time; 1.0 is reported once the file is written.
    constexpr double kWarpShare = 0.95;
    Options warpOptions = options;
    if (options.progress)
        warpOptions.progress = [&options](double fraction) { return options.progress(kWarpShare * fraction); };
    HeightGrid grid = WarpToJapanGrid(warpOptions);

    // The output is created only now, so that a run stopped before this point, even by SIGKILL,
    // leaves its folder untouched; a stop asked for since the warp's last report ends the run here.
    if (!toStandardOutput && options.creatingOutput)
        options.creatingOutput();
    if (options.progress && !options.progress(kWarpShare))
        throw Error("interrupted");
    std::uint64_t bytes = 0;
    std::uint32_t crc = 0;
    const auto produce = [&](const ByteSink& sink) {
        bytes = 0;
        crc = 0;
        if (grid.target.region) {
            const std::string header = RegionGridHeader(grid.target.Shape());
            crc = GridCrc32(crc, header.data(), header.size());
            bytes += header.size();
            sink(std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
        }
        // As many cells at a time as the map grid holds: at --scale 8 the whole file would be
        // another 119 MB beside the heights.
        const std::span<const std::int16_t> heights(grid.heights);
        for (std::size_t start = 0; start < heights.size(); start += kGridCells) {
            const std::vector<std::uint8_t> part =
                EncodeGridFile(heights.subspan(start, std::min(kGridCells, heights.size() - start)));
            crc = GridCrc32(crc, part.data(), part.size());
            bytes += part.size();
            sink(part);
        }
        if (options.progress && !options.progress(1.0))
            throw Error("interrupted");
    };
    try {
        if (toStandardOutput)
            WriteToDescriptor(STDOUT_FILENO, options.output, produce);
        else
            WriteFileAtomically(options.output, produce, options.force ? ExistingFile::kReplace : ExistingFile::kKeep);
    } catch (const FileCreateError& error) {
        throw Error("cannot write " + Quoted(options.output) + ": " + WriteFailure(error.SystemError()));
    }
    if (!toStandardOutput)
        WriteSourceFile(options.output, GridSourceText(grid.source, bytes, crc));
    return grid;
}

} // namespace orvane::makedata
