// The errors of colour table import, with the exact texts the user reads.
#pragma once

#include "core/error.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

[[nodiscard]] Error ColourTableTooLargeError();
[[nodiscard]] Error ColourTableNotTextError();
[[nodiscard]] Error ColourTableEmptyError();
// A master table whose RANGE lies on one side of its hinge, where it has no slices.
[[nodiscard]] Error ColourTableHingeSideError();

// A master table (its slices within -1..1) without a RANGE: read as heights, it colours a whole
// palette with one colour.
[[nodiscard]] std::string MasterTableWarning();

// Every message here begins with "カラーテーブル"; this names the file it came from before it:
// "ファイル <file> のカラーテーブル…". An empty name leaves the message as it is.
[[nodiscard]] std::string InTableFile(std::string_view file, std::string_view message);

// "カラーテーブルの <line> 行目を読めません: <reason>", with one of the reasons below.
[[nodiscard]] Error ColourTableLineError(int lineNumber, std::string_view reason);

[[nodiscard]] std::string BadColourReason(std::string_view text);
[[nodiscard]] std::string BadNumberReason(std::string_view text);
[[nodiscard]] std::string FieldCountReason(std::size_t count);
[[nodiscard]] std::string MissingColourReason();
[[nodiscard]] std::string CategoricalReason();
[[nodiscard]] std::string PatternReason(std::string_view text);
[[nodiscard]] std::string SliceOrderReason();
[[nodiscard]] std::string SliceGapReason();
[[nodiscard]] std::string SliceOverlapReason();
[[nodiscard]] std::string ColourModelReason(std::string_view text);
[[nodiscard]] std::string RangeReason(std::string_view text);
[[nodiscard]] std::string RangeOrderReason();
[[nodiscard]] std::string PercentReason(std::string_view text);
[[nodiscard]] std::string ComponentReason(std::string_view text);
[[nodiscard]] std::string NamedColourFieldsReason(std::string_view name);
[[nodiscard]] std::string ByteOrderMarkReason();

} // namespace orvane
