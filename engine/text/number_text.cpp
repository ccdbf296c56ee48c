#include "text/number_text.h"

#include "core/error.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>

namespace orvane {
namespace {

// Plain "[-]digits[.digits]" with at most 19 significant digits is m / 10^k for whole numbers m
// and 10^k that extended precision holds exactly, so one division rounds it correctly, as
// strtold would, at a fraction of the cost.
std::optional<long double> ExactDecimal(std::string_view text)
{
    static constexpr long double kPowers[] = { 1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                               1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L };
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool separator = false;
    for (const char c : text) {
        if (c == '.') {
            separator = true;
            continue;
        }
        if (!IsDigit(c) || ++digits > 19)
            return std::nullopt;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        decimals += separator ? 1 : 0;
    }
    const long double value = static_cast<long double>(mantissa) / kPowers[decimals];
    return negative ? -value : value;
}

} // namespace

int HexDigitValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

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
        const int digit = hex ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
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
    // One pass checks the form and notes where its parts are.
    std::size_t i = 0;
    const auto skipSpaces = [&] {
        while (i < text.size() && text[i] == ' ')
            ++i;
    };
    skipSpaces();
    const std::size_t numberStart = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    bool separator = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i]))
            ++digits;
        else if (text[i] == '.' && !separator)
            separator = true;
        else
            break;
    }
    if (digits == 0 && !separator)
        throw NotFloatError(text);
    const std::size_t mantissaEnd = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponentStart = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        if (i == exponentStart)
            throw NotFloatError(text);
    }
    const std::size_t numberEnd = i;
    skipSpaces();
    if (i != text.size())
        throw NotFloatError(text);

    const std::string_view number = text.substr(numberStart, numberEnd - numberStart);
    if (digits == 0)
        return number.front() == '-' ? -0.0L : 0.0L; // a lone separator reads as 0
    if (numberEnd == mantissaEnd) {
        if (const auto quick = ExactDecimal(number))
            return *quick;
    }
    // The C locale makes "." the separator even where the user's locale (which Qt switches to)
    // writes ",".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t {});
    const long double value = strtold_l(std::string(number).c_str(), nullptr, cLocale);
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
