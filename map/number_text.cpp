#include "number_text.h"

#include "error.h"

#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <string>

namespace orvane {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::int32_t TextToInteger(std::string_view text)
{
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    bool hex = false;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        hex = true;
        rest.remove_prefix(2);
    } else if (!rest.empty() && (rest.front() == '$' || rest.front() == 'x' || rest.front() == 'X')) {
        hex = true;
        rest.remove_prefix(1);
    }
    if (rest.empty())
        throw NotIntegerError(text);

    // Decimal values must fit a signed 32-bit number; hexadecimal ones any 32 bits.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (const char c : rest) {
        const int digit = hex ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0)
            throw NotIntegerError(text);
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (value > limit)
            throw NotIntegerError(text);
    }
    const auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<std::int32_t>(bits);
}

long double TextToDecimal(std::string_view text)
{
    std::size_t i = 0;
    const auto skipSpaces = [&] {
        while (i < text.size() && text[i] == ' ')
            ++i;
    };
    skipSpaces();
    std::string canonical;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        canonical += text[i++];
    std::size_t digits = 0;
    bool separator = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            canonical += text[i];
            ++digits;
        } else if (text[i] == '.' && !separator) {
            canonical += '.';
            separator = true;
        } else {
            break;
        }
    }
    if (digits == 0 && !separator)
        throw NotFloatError(text);
    if (digits == 0)
        canonical += '0'; // a lone separator reads as 0
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        canonical += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            canonical += text[i++];
        const std::size_t exponentStart = i;
        while (i < text.size() && IsDigit(text[i]))
            canonical += text[i++];
        if (i == exponentStart)
            throw NotFloatError(text);
    }
    skipSpaces();
    if (i != text.size())
        throw NotFloatError(text);

    // The text has been checked above; the C locale makes "." the separator even where the
    // user's locale (which Qt switches to) writes ",".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t {});
    const long double value = strtold_l(canonical.c_str(), nullptr, cLocale);
    if (std::isinf(value))
        throw NotFloatError(text);
    return value;
}

float RoundToFloat(long double value)
{
    const float rounded = static_cast<float>(value);
    if (std::isinf(rounded))
        throw FloatOverflowError();
    return rounded;
}

} // namespace orvane
