#include "file_guard.h"

#include "tiff_images.h"
#include "wording.h"

#include <cpl_error.h>
#include <cpl_vsi_virtual.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace orvane::makedata {
namespace {

// File systems whose files are the kernel's interfaces, not data.
bool IsKernelFileSystem(decltype(statfs::f_type) type)
{
    switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC: return true;
    default: return false;
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string NotRegular(const std::string& path) { return Quoted(path) + " is not a regular file"; }

} // namespace

std::string RefusalOf(const std::string& path)
{
    // Only stat() before the open: opening a device may act on it, and opening a pipe blocks.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return {};
    if (!S_ISREG(info.st_mode))
        return NotRegular(path);
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0)
        return {}; // GDAL's own open says why
    struct statfs fileSystem {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return NotRegular(path); // replaced since the stat()
    if (::fstatfs(file.Get(), &fileSystem) == 0 && IsKernelFileSystem(fileSystem.f_type))
        return Quoted(path) + " is a kernel file, not a regular file";
    if (CountTiffImages(file.Get(), kMaxTiffImages) > kMaxTiffImages)
        return Format("%s is a TIFF of more than %zu images (overviews, masks or pages); this tool reads at most %zu",
                      Quoted(path).c_str(), kMaxTiffImages, kMaxTiffImages);
    return {};
}

// GDAL's file layer for plain paths, with RefusalOf in front of every open; the rest is GDAL's own.
class CheckedFiles final : public VSIFilesystemHandler {
public:
    explicit CheckedFiles(VSIFilesystemHandler* files)
        : m_files(files)
    {
    }

    [[nodiscard]] VSIFilesystemHandler* Files() const { return m_files; }

    [[nodiscard]] std::string Refusal() const
    {
        const std::lock_guard lock(m_mutex);
        return m_refusal;
    }

    using VSIFilesystemHandler::Open;
    VSIVirtualHandle* Open(const char* name, const char* access, bool setError, CSLConstList options) override
    {
        if (std::string refusal = RefusalOf(name); !refusal.empty()) {
            CPLError(CE_Failure, CPLE_OpenFailed, "%s", refusal.c_str());
            const std::lock_guard lock(m_mutex);
            if (m_refusal.empty())
                m_refusal = std::move(refusal);
            errno = EACCES;
            return nullptr;
        }
        return m_files->Open(name, access, setError, options);
    }

    int Stat(const char* name, VSIStatBufL* stat, int flags) override { return m_files->Stat(name, stat, flags); }
    int Unlink(const char* name) override { return m_files->Unlink(name); }
    int* UnlinkBatch(CSLConstList names) override { return m_files->UnlinkBatch(names); }
    int Mkdir(const char* name, long mode) override { return m_files->Mkdir(name, mode); }
    int Rmdir(const char* name) override { return m_files->Rmdir(name); }
    int RmdirRecursive(const char* name) override { return m_files->RmdirRecursive(name); }
    char** ReadDir(const char* name) override { return m_files->ReadDir(name); }
    char** ReadDirEx(const char* name, int most) override { return m_files->ReadDirEx(name, most); }
    char** SiblingFiles(const char* name) override { return m_files->SiblingFiles(name); }
    int Rename(const char* from, const char* to) override { return m_files->Rename(from, to); }
    int IsCaseSensitive(const char* name) override { return m_files->IsCaseSensitive(name); }
    GIntBig GetDiskFreeSpace(const char* name) override { return m_files->GetDiskFreeSpace(name); }
    int SupportsSparseFiles(const char* name) override { return m_files->SupportsSparseFiles(name); }
    int HasOptimizedReadMultiRange(const char* name) override { return m_files->HasOptimizedReadMultiRange(name); }
    const char* GetActualURL(const char* name) override { return m_files->GetActualURL(name); }
    const char* GetOptions() override { return m_files->GetOptions(); }
    char* GetSignedURL(const char* name, CSLConstList options) override { return m_files->GetSignedURL(name, options); }
    bool Sync(const char* source, const char* target, const char* const* options, GDALProgressFunc progress,
              void* progressArg, char*** outputs) override
    {
        return m_files->Sync(source, target, options, progress, progressArg, outputs);
    }
    VSIDIR* OpenDir(const char* name, int depth, const char* const* options) override
    {
        return m_files->OpenDir(name, depth, options);
    }
    char** GetFileMetadata(const char* name, const char* domain, CSLConstList options) override
    {
        return m_files->GetFileMetadata(name, domain, options);
    }
    bool SetFileMetadata(const char* name, CSLConstList metadata, const char* domain, CSLConstList options) override
    {
        return m_files->SetFileMetadata(name, metadata, domain, options);
    }
    bool AbortPendingUploads(const char* name) override { return m_files->AbortPendingUploads(name); }
    std::string GetStreamingFilename(const std::string& name) const override
    {
        return m_files->GetStreamingFilename(name);
    }
    bool IsLocal(const char* name) override { return m_files->IsLocal(name); }
    bool SupportsSequentialWrite(const char* name, bool localTemporary) override
    {
        return m_files->SupportsSequentialWrite(name, localTemporary);
    }
    bool SupportsRandomWrite(const char* name, bool localTemporary) override
    {
        return m_files->SupportsRandomWrite(name, localTemporary);
    }
    bool SupportsRead(const char* name) override { return m_files->SupportsRead(name); }

private:
    VSIFilesystemHandler* m_files; // GDAL's, which GDAL owns
    mutable std::mutex m_mutex;    // GDAL may open files from worker threads
    std::string m_refusal;
};

// Plain paths go to GDAL's default handler; "" stands for it when a handler is installed.
FileGuard::FileGuard()
    : m_files(std::make_unique<CheckedFiles>(VSIFileManager::GetHandler("/")))
{
    VSIFileManager::InstallHandler("", m_files.get());
}

FileGuard::~FileGuard() { VSIFileManager::InstallHandler("", m_files->Files()); }

std::string FileGuard::Refusal() const { return m_files->Refusal(); }

} // namespace orvane::makedata
