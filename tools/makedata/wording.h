// The pieces orvane-makedata's messages are made of.
#pragma once

#include <string>
#include <vector>

namespace orvane::makedata {

// printf into a std::string.
[[nodiscard]] std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A name as messages show it: 'name'.
[[nodiscard]] std::string Quoted(const std::string& name);

// "a, b, c".
[[nodiscard]] std::string Joined(const std::vector<std::string>& items);

} // namespace orvane::makedata
