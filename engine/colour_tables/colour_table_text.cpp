#include "colour_tables/colour_table_text.h"

#include "colour_tables/colour_table_errors.h"
#include "text/ascii.h"
#include "text/number_text.h"
#include "text/text_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvane {
namespace {

// Digits with at most one "."; at least one digit. Returns the length read, 0 when there is none.
std::size_t DecimalLength(std::string_view text)
{
    std::size_t i = 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    return digits ? i : 0;
}

// "e" or "E", an optional sign and digits; the whole of `text`.
bool IsExponent(std::string_view text)
{
    if (text.empty()) {
        return true;
    }
    if (text.size() < 2 || LowerAscii(text[0]) != 'e') {
        return false;
    }
    std::size_t i = 1;
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<TableLine> SplitTableLines(std::string_view text)
{
    std::vector<TableLine> lines;
    int number = 1;
    for (const std::string_view line : SplitLines(text))
        lines.push_back({ number++, line });
    return lines;
}

std::vector<std::string_view> SplitFields(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> fields;
    std::size_t start = text.find_first_not_of(separators);
    while (start != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        fields.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(separators, end);
    }
    return fields;
}

std::string_view TrimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<double> ParseTableNumber(std::string_view text)
{
    std::string_view magnitude = text;
    if (!magnitude.empty() && (magnitude[0] == '+' || magnitude[0] == '-')) {
        magnitude.remove_prefix(1);
    }
    const std::size_t mantissa = DecimalLength(magnitude);
    if (mantissa == 0 || !IsExponent(magnitude.substr(mantissa))) {
        return std::nullopt;
    }
    // from_chars takes no "+"; a "-" it reads itself.
    const std::string_view digits = text[0] == '+' ? magnitude : text;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc {} || end != digits.data() + digits.size() || !std::isfinite(value)
        || std::abs(value) > kMaxTableNumber) {
        return std::nullopt;
    }
    return value;
}

double ReadTableNumber(const TableLine& line, std::string_view number, std::string_view shown)
{
    const std::optional<double> value = ParseTableNumber(number);
    if (!value)
        throw ColourTableLineError(line.number, BadNumberReason(shown));
    return *value;
}

} // namespace orvane
