// Files as the engine reads them, and where written bytes go.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// Where an encoder hands its bytes, in order. Errors of the sink go to the encoder's caller.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

// A regular file open for reading. Opening raises the file-open error when the file cannot be
// opened or is not a regular file; a FIFO does not block it.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The file's size when it was opened.
    [[nodiscard]] std::uint64_t Size() const { return m_size; }
    // Reads on from where the last read ended until `buffer` is full or the file ends, straight
    // into `buffer`; answers the bytes read. A read error raises the file-open error.
    std::size_t ReadInto(std::span<std::uint8_t> buffer);

private:
    std::string m_path;
    int m_fd { -1 };
    std::uint64_t m_size { 0 };
};

// Reads at most `limit` bytes of a regular file into memory; raises the file-open error when it
// cannot be opened or read, or is not a regular file.
[[nodiscard]] std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t limit = SIZE_MAX);

// Whether something other than a folder is at `path`; links are followed.
[[nodiscard]] bool FileExists(const std::string& path);

// The folder of the running executable, without a trailing separator; "." where it cannot be found.
[[nodiscard]] std::string ExecutableDir();
// The same, or nothing where the running program cannot be found (no /proc in a mount namespace),
// for uses that must not fall back on the current folder.
[[nodiscard]] std::optional<std::string> RealExecutableDir();

// The folder part of `path`: "." for a bare name, "/" for a name in the root.
[[nodiscard]] std::string FolderOf(const std::string& path);

} // namespace orvane
