// Lines, fields and numbers of a colour table's text, shared by the GMT and the gdaldem readers.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace orvane {

struct TableLine {
    int number { 0 }; // 1 for the first line
    std::string_view text;
};

// Splits at CR LF, CR or LF. A break at the very end adds no empty line.
[[nodiscard]] std::vector<TableLine> SplitTableLines(std::string_view text);

// The fields between runs of the separator characters; empty fields are not kept.
[[nodiscard]] std::vector<std::string_view> SplitFields(std::string_view text, std::string_view separators);

inline constexpr std::string_view kBlanks = " \t\v\f\r";

// Removes blanks (space, tab, CR, VT, FF) from both ends.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text);

// Numbers in colour tables are kept to this size, so that no arithmetic on them overflows.
inline constexpr double kMaxTableNumber = 1e15;

// An optional sign, digits with at most one ".", and an optional exponent; nothing else, and at
// most kMaxTableNumber in size. No hexadecimal, "inf" or "nan".
[[nodiscard]] std::optional<double> ParseTableNumber(std::string_view text);

// ParseTableNumber of `number`, or the error of `line` that `shown` is no number.
[[nodiscard]] double ReadTableNumber(const TableLine& line, std::string_view number, std::string_view shown);

} // namespace orvane
