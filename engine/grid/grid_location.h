// Where JapanMap.dat is found when no file is named: beside the program, as the portable layout
// has it, then in the user's and the system's data folders, where an installed program keeps it.
#pragma once

#include <string>
#include <vector>

namespace orvane {

inline constexpr const char* kGridFileName = "JapanMap.dat";

// The folders looked in, in order: `appDir`; $XDG_DATA_HOME/orvane (by default
// ~/.local/share/orvane); each folder of $XDG_DATA_DIRS with /orvane (by default
// /usr/local/share/orvane, then /usr/share/orvane).
[[nodiscard]] std::vector<std::string> GridFolders(const std::string& appDir);

// The first JapanMap.dat in those folders, or "" when there is none.
[[nodiscard]] std::string FindGridFile(const std::string& appDir);

// The one command that builds the user's JapanMap.dat from ETOPO5 as Debian installs it, for the
// messages that say a grid is missing.
inline constexpr const char* kBuildGridCommand =
    "orvane-makedata -o ~/.local/share/orvane/JapanMap.dat /usr/share/ferret-vis/data/etopo5.cdf";

} // namespace orvane
