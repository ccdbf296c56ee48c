#include "page_program.h"

#include "core/error.h"
#include "core/file_io.h"
#include "prepared_map.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace orvane {
namespace {

constexpr const char* kPageProgram = "orvane-render-page";

} // namespace

std::vector<std::filesystem::path> PageProgramPaths(const std::optional<std::string>& ownFolder)
{
    if (ownFolder) {
        const std::filesystem::path here(*ownFolder);
        return { here / kPageProgram, here / ".." / "lib" / "orvane" / kPageProgram };
    }
    std::vector<std::filesystem::path> installed { std::filesystem::path(ORVANE_INSTALL_PREFIX) / "lib" / "orvane"
                                                   / kPageProgram };
    if (installed.front() != "/usr/lib/orvane/orvane-render-page")
        installed.emplace_back("/usr/lib/orvane/orvane-render-page"); // the package's
    return installed;
}

void RunPageProgram(char** arguments)
{
    const std::optional<std::string> here = RealExecutableDir();
    // The page program looks for the grid where this program would.
    if (here)
        ::setenv(kRenderFolderVariable, here->c_str(), 1);
    for (const std::filesystem::path& program : PageProgramPaths(here)) {
        ::execv(program.c_str(), arguments);
        const int failure = errno;
        if (failure == ENOENT || failure == ENOTDIR)
            continue;
        if (failure == ENOEXEC || failure == EACCES || failure == ELIBBAD || failure == ETXTBSY)
            throw Failure("the page program " + program.string() + " cannot be run: "
                          + (failure == ENOEXEC ? std::string("it is not a program") : std::strerror(failure)));
        throw FileOpenError(program.string(), failure);
    }
    if (!here)
        throw Failure("pages need the program orvane-render-page, which is not installed, and this program cannot "
                      "tell the folder it runs from (/proc/self/exe cannot be read) to look beside it");
    throw Failure("pages need the program orvane-render-page, which is not installed beside this one");
}

} // namespace orvane
