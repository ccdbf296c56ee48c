// Errors of the map engine. Each carries the exact text the user reads.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "ファイル "%s" を作成できません。%s": a file could not be written. The operating system's error
// number stays at hand for callers that word the failure in their own way.
class FileCreateError : public Error {
public:
    FileCreateError(std::string_view path, int errnum);
    [[nodiscard]] int SystemError() const { return m_errnum; }

private:
    int m_errnum;
};

[[nodiscard]] Error ListIndexError(int index);
[[nodiscard]] Error ScanLineError();
[[nodiscard]] Error ResourceNotFoundError(std::string_view name);
[[nodiscard]] Error FileOpenError(std::string_view path, int errnum);
[[nodiscard]] Error FileOpenError(std::string_view path, std::string_view reason);
[[nodiscard]] Error NotIntegerError(std::string_view text);
[[nodiscard]] Error NotFloatError(std::string_view text);
[[nodiscard]] Error FloatOverflowError();
// Side files (a world file) asked for beside something that is not a plain file.
[[nodiscard]] Error SideFilesError(std::string_view path);

// Why a device, a pipe or anything else that is not a plain file is not read.
inline constexpr const char* kNotRegularFileText = "通常のファイルではありません。";
// An error number no system call gives, for FileCreateError: what is at the path is not a regular
// file, which the write would have to write into rather than replace.
inline constexpr int kNotRegularFileError = -1;
// Two files of a set that are one file, by their names or through links.
[[nodiscard]] Error SameFileError(std::string_view path, std::string_view other);

// The operating system's description of errno, in Japanese, ending in "。".
[[nodiscard]] std::string SystemErrorText(int errnum);

} // namespace orvane
