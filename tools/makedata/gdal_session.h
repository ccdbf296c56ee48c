// GDAL for the length of one run, and GDAL's failures in the user's words.
#pragma once

#include "file_guard.h"

#include <cpl_port.h>

#include <optional>
#include <string>

namespace orvane::makedata {

// GDAL quiet, its messages being picked up with CPLGetLastErrorMsg and reported as our own; its
// block cache held to kBlockCacheBytes; and its files behind a FileGuard. All is restored
// afterwards.
class GdalSession {
public:
    GdalSession();
    ~GdalSession();
    GdalSession(const GdalSession&) = delete;
    GdalSession& operator=(const GdalSession&) = delete;

    // The first file GDAL was refused (file_guard.h), as a message, or "".
    [[nodiscard]] std::string Refusal() const { return m_guard->Refusal(); }

private:
    GIntBig m_cacheBefore = 0;
    std::optional<FileGuard> m_guard;
};

// GDAL's last error message on one line, without the source file and line GDAL puts in front of
// some; or `fallback` when it has none.
[[nodiscard]] std::string GdalMessage(const std::string& fallback);

// Whether GDAL's last failure was a failed allocation, which other failures may wrap
// ("GetBlockRef failed at ...: ... cannot allocate 131072 bytes").
[[nodiscard]] bool GdalRanOutOfMemory();

} // namespace orvane::makedata
