// The files GDAL may read during a run. A VRT, or any dataset, can name other files: sources,
// raw bands, overviews, masks, side files. GDAL would open a pipe among them and wait on it for
// ever, read a device or a file of the kernel's as heights (/dev/zero as a flat sea,
// /proc/self/mem as this process's memory), or walk every image of a TIFF that declares a hundred
// thousand. So every file GDAL opens through its file layer is looked at first, and these are
// turned away.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace orvane::makedata {

// The most images (overviews, masks, pages) a TIFF may hold; GDAL itself writes at most 128
// overviews.
inline constexpr std::size_t kMaxTiffImages = 1000;

// Why the file at `path` is not to be read, as a message ("'path' is not a regular file"), or ""
// when it may be. Folders, and names that are no path on disk (GDAL's /vsi... files,
// NETCDF:file:variable), are left to GDAL.
[[nodiscard]] std::string RefusalOf(const std::string& path);

class CheckedFiles;

// While a FileGuard lives, GDAL opens no file on disk that RefusalOf turns away; it fails to open
// it instead, and the guard keeps the first refusal. Only one may live at a time.
class FileGuard {
public:
    FileGuard();
    ~FileGuard();
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

    // The first refusal since the guard was put in place, or "".
    [[nodiscard]] std::string Refusal() const;

private:
    std::unique_ptr<CheckedFiles> m_files;
};

} // namespace orvane::makedata
