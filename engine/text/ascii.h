// ASCII letters without the locale: file names, keywords and colour names compare the same in
// every language the program runs in.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace orvane {

[[nodiscard]] constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

[[nodiscard]] inline std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) { return LowerAscii(c); });
    return lower;
}

[[nodiscard]] constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// Whether the file name in `path` ends in `extension` (given with its dot, in lower case), in any
// case: "map.PNG" and "map.Png" are PNG names as "map.png" is. A folder's dot does not count.
[[nodiscard]] constexpr bool HasExtension(std::string_view path, std::string_view extension)
{
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    return name.size() >= extension.size()
        && EqualsIgnoringCase(name.substr(name.size() - extension.size()), extension);
}

} // namespace orvane
