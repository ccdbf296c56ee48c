// Whole and decimal numbers from text, with the conversion errors the user sees.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane {

// Optional leading spaces, an optional sign, then decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X"; nothing may follow. Raises "''%s'' は整数ではありません".
[[nodiscard]] std::int32_t TextToInteger(std::string_view text);

// Optional spaces, an optional sign, digits with at most one "." (a lone "." reads as 0), an
// optional exponent, optional spaces. The separator is "." whatever the locale.
// Raises "'%s' は浮動小数点数ではありません".
[[nodiscard]] long double TextToDecimal(std::string_view text);

[[nodiscard]] constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
[[nodiscard]] int HexDigitValue(char c);

// Rounds to the nearest 32-bit float; raises "浮動小数点数のオーバーフロー" past its range.
[[nodiscard]] float RoundToFloat(long double value);

} // namespace orvane
