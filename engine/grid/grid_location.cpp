#include "grid/grid_location.h"

#include "core/file_io.h"

#include <cstdlib>
#include <string_view>

namespace orvane {
namespace {

// An environment variable as the XDG base directory rules read it: unset and empty are alike.
std::string_view Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::vector<std::string> GridFolders(const std::string& appDir)
{
    std::vector<std::string> folders { appDir };
    // A relative XDG_DATA_HOME is not allowed either, and counts as unset.
    if (const std::string_view home = Environment("XDG_DATA_HOME"); home.starts_with('/'))
        folders.push_back(std::string(home) + "/orvane");
    else if (const std::string_view user = Environment("HOME"); !user.empty())
        folders.push_back(std::string(user) + "/.local/share/orvane");
    std::string_view dirs = Environment("XDG_DATA_DIRS");
    if (dirs.empty())
        dirs = "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // Relative entries are not allowed, and are skipped, as the rules say.
        if (dir.starts_with('/'))
            folders.push_back(std::string(dir) + "/orvane");
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return folders;
}

std::string FindGridFile(const std::string& appDir)
{
    for (const std::string& folder : GridFolders(appDir)) {
        std::string path = folder + "/" + kGridFileName;
        if (FileExists(path))
            return path;
    }
    return {};
}

} // namespace orvane
