// Text read the way the border list is read: byte-order marks, CR LF / CR / LF breaks, NUL ends it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A text decoded to UTF-8 and the lines in it. The text is held on the heap so that the views
// stay valid when the struct moves (a short std::string would move its characters with it).
struct TextLines {
    std::unique_ptr<const std::string> text;
    std::vector<std::string_view> lines; // views into *text
};

// Decodes `bytes` and splits them into lines. EF BB BF selects UTF-8, FF FE UTF-16 little-endian,
// FE FF UTF-16 big-endian; without a mark the bytes are taken as UTF-8. Malformed sequences become
// U+FFFD. A line break at the very end adds no empty line.
[[nodiscard]] TextLines SplitTextLines(std::span<const std::uint8_t> bytes);

// Splits at CR LF, CR or LF. A break at the very end adds no empty line.
[[nodiscard]] std::vector<std::string_view> SplitLines(std::string_view text);

// Removes every character at or below U+0020 from both ends.
[[nodiscard]] std::string_view TrimControls(std::string_view text);

} // namespace orvane
