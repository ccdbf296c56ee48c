// Replacing a file only once its new content is complete.
#pragma once

#include "png_writer.h"

#include <functional>
#include <string>

namespace orvane {

// Writes what `produce` hands its sink to a new file beside `path`, then renames it over `path`.
// On any failure the new file is removed, an existing file at `path` is left as it was, and the
// file-creation error "ファイル "%s" を作成できません。%s" is raised. An existing file that is
// read-only is not replaced.
void WriteFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce);

} // namespace orvane
