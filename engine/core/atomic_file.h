// Replacing a file only once its new content is complete.
#pragma once

#include "core/file_io.h"

#include <functional>
#include <span>
#include <string>

namespace orvane {

// What becomes of a file already at the path.
enum class ExistingFile : std::uint8_t {
    kReplaceWritable, // replaced unless it is read-only, as saving a map always has
    kReplace,         // replaced whatever its mode
    kKeep,            // kept: anything at the path fails the write with EEXIST
};

// Writes what `produce` hands its sink to a new file beside `path`, then renames it over `path`.
// On any failure the new file is removed, an existing file at `path` is left as it was, and
// FileCreateError ("ファイル "%s" を作成できません。%s") is raised.
void WriteFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                         ExistingFile existing = ExistingFile::kReplaceWritable);

// A file of a set and what goes into it.
struct FileContent {
    std::string path;
    std::function<void(const ByteSink&)> produce;
};

// Writes a set of files that belong together, such as a map and the side files that place it,
// so that the old set or the new set is there, never a mix: every new file is written in full
// before any is named, and then all of them are named in one step that a killed process still
// completes, the last file of the set last. Existing files are replaced as kReplaceWritable
// replaces them; anything at a path that is not a regular file, or a link to one, fails the set
// before anything is written. Raises FileCreateError naming the file that failed.
void WriteFilesAtomically(std::span<const FileContent> files);

// The output name that means standard output, in both command-line tools.
inline constexpr const char* kStandardOutput = "-";

// Writes what `produce` hands its sink to an open descriptor, such as standard output. Raises
// FileCreateError naming `name` when a write fails.
void WriteToDescriptor(int fd, const std::string& name, const std::function<void(const ByteSink&)>& produce);

} // namespace orvane
