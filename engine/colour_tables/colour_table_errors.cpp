#include "colour_tables/colour_table_errors.h"

namespace orvane {
namespace {

constexpr std::size_t kMaxQuotedBytes = 40;

// The text in double quotes, cut at a character boundary after kMaxQuotedBytes bytes.
std::string Quoted(std::string_view text)
{
    std::size_t end = text.size();
    if (end > kMaxQuotedBytes) {
        end = kMaxQuotedBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end; // a UTF-8 continuation byte
        }
    }
    std::string quoted(1, '"');
    quoted.append(text.substr(0, end));
    if (end < text.size()) {
        quoted.append("…");
    }
    quoted.push_back('"');
    return quoted;
}

} // namespace

Error ColourTableTooLargeError() { return Error("カラーテーブルが大きすぎます (1 MiB まで)"); }

Error ColourTableNotTextError() { return Error("カラーテーブルがテキストではありません"); }

Error ColourTableEmptyError() { return Error("カラーテーブルに色がありません"); }

Error ColourTableHingeSideError()
{
    return Error("カラーテーブルの RANGE はヒンジの片側だけを使いますが、その側に色がありません");
}

std::string MasterTableWarning()
{
    return "カラーテーブルに高さがありません: 区間が -1 から 1 の間だけで RANGE がないため、パレット全体が一色に"
           "なります。\"# RANGE = 下限/上限\" の行で高さの範囲を与えてください";
}

std::string InTableFile(std::string_view file, std::string_view message)
{
    if (file.empty()) {
        return std::string(message);
    }
    return "ファイル " + std::string(file) + " の" + std::string(message);
}

Error ColourTableLineError(int lineNumber, std::string_view reason)
{
    return Error("カラーテーブルの " + std::to_string(lineNumber) + " 行目を読めません: " + std::string(reason));
}

std::string BadColourReason(std::string_view text) { return "色 " + Quoted(text) + " を解釈できません"; }

std::string BadNumberReason(std::string_view text) { return "数値 " + Quoted(text) + " を解釈できません"; }

std::string FieldCountReason(std::size_t count) { return "項目の数 (" + std::to_string(count) + ") が合いません"; }

std::string MissingColourReason() { return "色がありません"; }

std::string CategoricalReason() { return "値と色だけのカテゴリ別の表には対応していません"; }

std::string PatternReason(std::string_view text) { return "パターン " + Quoted(text) + " には対応していません"; }

std::string SliceOrderReason() { return "区間の上端が下端より大きくありません"; }

std::string SliceGapReason() { return "前の区間との間に隙間があります"; }

std::string SliceOverlapReason() { return "前の区間と重なっています"; }

std::string ColourModelReason(std::string_view text) { return "カラーモデル " + Quoted(text) + " を解釈できません"; }

std::string RangeReason(std::string_view text) { return "RANGE " + Quoted(text) + " を解釈できません"; }

std::string RangeOrderReason() { return "RANGE の上限が下限より大きくありません"; }

std::string PercentReason(std::string_view text)
{
    return "割合 " + Quoted(text) + " が 0% から 100% の間にありません";
}

std::string ComponentReason(std::string_view text)
{
    return "色の成分 " + Quoted(text) + " が 0 から 255 の数ではありません";
}

std::string NamedColourFieldsReason(std::string_view name)
{
    return "色の名前 " + Quoted(name) + " の後の項目が多すぎます (4 項目以上の行を gdaldem は z r g b と読みます)";
}

std::string ByteOrderMarkReason() { return "余分なバイト順マーク (BOM) があります"; }

} // namespace orvane
