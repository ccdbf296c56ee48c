// Pages are drawn with Qt's painting, which orvane-render does not load for a map: it hands a
// command line that asks for a page to its page program, orvane-render-page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Where the page program may be, in the order it is looked for: beside orvane-render (a build
// folder) and in the library folder beside its own once installed; where orvane-render cannot
// tell its own folder, only where the packages install it. Never a path of the current folder,
// which is not the program's to trust.
[[nodiscard]] std::vector<std::filesystem::path> PageProgramPaths(const std::optional<std::string>& ownFolder);

// Runs the first page program of PageProgramPaths with `arguments` (argv, null-terminated) in
// this process's place; raises Failure where there is none, or it cannot be run.
[[noreturn]] void RunPageProgram(char** arguments);

} // namespace orvane
