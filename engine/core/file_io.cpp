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

InputFile::InputFile(const std::string& path)
    : m_path(path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular file is refused.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        throw FileOpenError(path, errno);
    struct stat info {};
    const int status = ::fstat(m_fd, &info) == 0 ? 0 : errno;
    if (status != 0 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        if (status != 0)
            throw FileOpenError(path, status);
        if (S_ISDIR(info.st_mode))
            throw FileOpenError(path, EISDIR);
        throw FileOpenError(path, kNotRegularFileText);
    }
    m_size = static_cast<std::uint64_t>(info.st_size);
}

InputFile::~InputFile() { ::close(m_fd); }

std::size_t InputFile::ReadInto(std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::read(m_fd, buffer.data() + done, buffer.size() - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileOpenError(m_path, errno);
        }
        if (got == 0)
            break; // the file ends here, or shrank while we read it
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t limit)
{
    InputFile file(path);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), limit));
    std::vector<std::uint8_t> data;
    try {
        data.resize(wanted);
    } catch (const std::bad_alloc&) {
        throw FileOpenError(path, ENOMEM);
    }
    data.resize(file.ReadInto(data));
    return data;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::optional<std::string> RealExecutableDir()
{
    std::array<char, PATH_MAX> buffer {};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0 || buffer[0] != '/')
        return std::nullopt;
    return FolderOf(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

std::string ExecutableDir() { return RealExecutableDir().value_or("."); }

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace orvane
