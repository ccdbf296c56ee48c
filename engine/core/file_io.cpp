#include "core/file_io.h"

#include "core/error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t limit)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular file is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw FileOpenError(path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw FileOpenError(path, errno);
    if (S_ISDIR(info.st_mode))
        throw FileOpenError(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw FileOpenError(path, kNotRegularFileText);

    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(info.st_size), limit);
    std::vector<std::uint8_t> data;
    try {
        data.resize(wanted);
    } catch (const std::bad_alloc&) {
        throw FileOpenError(path, ENOMEM);
    }
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::read(fd, data.data() + done, wanted - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileOpenError(path, errno);
        }
        if (got == 0)
            break; // the file shrank while we read it
        done += static_cast<std::size_t>(got);
    }
    data.resize(done);
    return data;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string ExecutableDir()
{
    std::array<char, PATH_MAX> buffer {};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return ".";
    return FolderOf(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace orvane
