// Replacing a file only once its new content is complete.
#pragma once

#include "core/file_io.h"

#include <functional>
#include <span>
#include <string>

namespace orvane {

// What becomes of a file already at the path.
enum class ExistingFile : std::uint8_t {
    kReplaceWritable, // replaced unless it is read-only, only ever by a complete new file
    // The same, but where its folder takes no new file while the file itself may be written, the
    // file is rewritten where it is (not atomically), as the window's 地図保存 has always done.
    kReplaceWritableOrRewrite,
    kReplace, // replaced whatever its mode
    kKeep,    // kept: anything at the path fails the write with EEXIST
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
// completes, the last file of the set last. That step runs in a child that signals other than
// SIGKILL do not stop (a Ctrl+C or a service manager's kill of the whole process group included);
// a step cut short by SIGKILL is completed by this process where it lives on, else by the next
// write into the folder of the set's last file, from the record kept there meanwhile. Existing
// files are replaced as kReplaceWritable replaces them; anything at a path that is not a regular
// file, or a link to one, fails the set before anything is written, as do two paths of the set
// that name one file (SameFileError). Raises FileCreateError naming the file that failed.
void WriteFilesAtomically(std::span<const FileContent> files);

// Completes or undoes what a write into `folder` killed with SIGKILL left: the naming of a set
// (see WriteFilesAtomically), and new files not yet named. Every write does this first for the
// folders it writes into; nothing of a write still running is touched.
void RecoverInterruptedWrites(const std::string& folder);

// For tests: the child that names a set's files stops itself (SIGSTOP) once it has renamed this
// many of them, so that a test can kill it there; below 0 (the default) it never does.
void StopSetNamingAfterRenames(int renames);

// Raises FileCreateError ("通常のファイルではありません") where something other than a regular file,
// or a link to one, is at `path`: for files such as pages that are only ever replaced whole.
void RequireRegularFileOrNothing(const std::string& path);

// The output name that means standard output, in both command-line tools.
inline constexpr const char* kStandardOutput = "-";

// Writes what `produce` hands its sink to an open descriptor, such as standard output. Raises
// FileCreateError naming `name` when a write fails.
void WriteToDescriptor(int fd, const std::string& name, const std::function<void(const ByteSink&)>& produce);

} // namespace orvane
