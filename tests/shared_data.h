// The project's sample data (../shared/data beside the source tree), which tests and benchmarks
// use where it is present and skip where it is not. ORVANE_SHARED_DATA names another folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::test {

inline std::filesystem::path SharedDataDir()
{
    if (const char* overridden = std::getenv("ORVANE_SHARED_DATA"); overridden && *overridden)
        return overridden;
    return ORVANE_SHARED_DATA_DIR;
}

// The path of a file in the shared data folder, if it is there.
inline std::optional<std::string> SharedDataFile(const std::string& name)
{
    const std::filesystem::path path = SharedDataDir() / name;
    if (std::filesystem::is_regular_file(path))
        return path.string();
    return std::nullopt;
}

// A test must never find a JapanMap.dat that happens to be installed on the machine: the data
// folders the program searches after its own folder (grid_location.h) point nowhere in every
// program that includes this, unless a test sets them itself.
inline const bool kDataFoldersIsolated = [] {
    ::setenv("XDG_DATA_HOME", "/nonexistent/orvane-test/data", 1);
    ::setenv("XDG_DATA_DIRS", "/nonexistent/orvane-test/system", 1);
    return true;
}();

} // namespace orvane::test
