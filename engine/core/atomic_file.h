// Replacing a file only once its new content is complete.
#pragma once

#include "core/file_io.h"

#include <functional>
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

// Writes what `produce` hands its sink to an open descriptor, such as standard output. Raises
// FileCreateError naming `name` when a write fails.
// The output name that means standard output, in both command-line tools.
inline constexpr const char* kStandardOutput = "-";

void WriteToDescriptor(int fd, const std::string& name, const std::function<void(const ByteSink&)>& produce);

} // namespace orvane
