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

// "%s" and "%d" placeholders are replaced by the arguments in order.
[[nodiscard]] std::string FormatText(std::string_view pattern,
                                     std::initializer_list<std::string_view> args);

[[nodiscard]] Error ListIndexError(int index);
[[nodiscard]] Error ScanLineError();
[[nodiscard]] Error ResourceNotFoundError(std::string_view name);
[[nodiscard]] Error FileOpenError(std::string_view path, int errnum);
[[nodiscard]] Error FileCreateError(std::string_view path, int errnum);
[[nodiscard]] Error NotIntegerError(std::string_view text);
[[nodiscard]] Error NotFloatError(std::string_view text);
[[nodiscard]] Error FloatOverflowError();

// The operating system's description of errno, in Japanese, ending in "。".
[[nodiscard]] std::string SystemErrorText(int errnum);

} // namespace orvane
