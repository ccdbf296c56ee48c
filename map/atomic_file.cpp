#include "atomic_file.h"

#include "error.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

// A failure while writing, carrying errno to the one place that turns it into the user's text.
struct WriteFailure {
    int errnum;
};

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target)
    {
        static std::atomic<unsigned> counter { 0 };
        const std::size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = folder + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0 || errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            throw WriteFailure { errno };
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed)
            ::unlink(m_path.c_str());
    }

    void Write(std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw WriteFailure { written < 0 ? errno : ENOSPC };
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }

    void CommitAs(const std::string& target, ExistingFile existing)
    {
        // A full disk can surface only when the data reaches it, so sync before the rename.
        if (::fsync(m_fd) != 0 && errno != EINVAL)
            throw WriteFailure { errno };
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            throw WriteFailure { errno };
        if (Rename(target, existing) != 0)
            throw WriteFailure { errno };
        m_committed = true;
    }

private:
    int Rename(const std::string& target, ExistingFile existing) const
    {
        if (existing != ExistingFile::kKeep)
            return ::rename(m_path.c_str(), target.c_str());
        const int result = ::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (result == 0 || (errno != EINVAL && errno != ENOSYS))
            return result;
        // The file system cannot rename without replacing: check, then rename.
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0) {
            errno = EEXIST;
            return -1;
        }
        return ::rename(m_path.c_str(), target.c_str());
    }

    std::string m_path;
    int m_fd { -1 };
    bool m_committed { false };
};

// Whether what is at `path` may be replaced. A folder never may; a read-only file may only when
// asked to be replaced whatever its mode, even where the file system would let the user do it.
void CheckReplaceable(const std::string& path, ExistingFile existing)
{
    struct stat info {};
    if (existing == ExistingFile::kKeep && ::lstat(path.c_str(), &info) == 0)
        throw WriteFailure { EEXIST };
    if (::stat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        throw WriteFailure { EISDIR };
    if (existing == ExistingFile::kReplace)
        return;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw WriteFailure { EACCES };
    if (::access(path.c_str(), W_OK) != 0)
        throw WriteFailure { errno };
}

// Small writes are gathered so the file sees few system calls.
class BufferedSink {
public:
    explicit BufferedSink(TemporaryFile& file)
        : m_file(file)
    {
    }
    void Write(std::span<const std::uint8_t> bytes)
    {
        if (m_used + bytes.size() > m_buffer.size())
            Flush();
        if (bytes.size() >= m_buffer.size()) {
            m_file.Write(bytes);
            return;
        }
        std::copy(bytes.begin(), bytes.end(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_used));
        m_used += bytes.size();
    }
    void Flush()
    {
        m_file.Write(std::span(m_buffer).first(m_used));
        m_used = 0;
    }

private:
    TemporaryFile& m_file;
    std::array<std::uint8_t, 1 << 16> m_buffer {};
    std::size_t m_used { 0 };
};

} // namespace

void WriteFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                         ExistingFile existing)
{
    try {
        CheckReplaceable(path, existing);
        TemporaryFile file(path);
        auto buffered = std::make_unique<BufferedSink>(file);
        produce([&](std::span<const std::uint8_t> bytes) { buffered->Write(bytes); });
        buffered->Flush();
        file.CommitAs(path, existing);
    } catch (const WriteFailure& failure) {
        throw FileCreateError(path, failure.errnum);
    } catch (const std::bad_alloc&) {
        throw FileCreateError(path, ENOMEM);
    }
}

} // namespace orvane
