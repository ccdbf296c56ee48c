#include "core/error.h"

#include <cerrno>

namespace orvane {
namespace {

// "%s" and "%d" placeholders are replaced by the arguments in order.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool placeholder =
            pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd');
        if (placeholder && next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The reason goes in without its closing full stop, blanks or line breaks. A file being created
// cannot itself be missing, so a missing name is a missing folder.
std::string FileCreateText(std::string_view path, int errnum)
{
    std::string reason = errnum == ENOENT ? "指定されたパスが見つかりません。"
        : errnum == kNotRegularFileError  ? kNotRegularFileText
                                          : SystemErrorText(errnum);
    for (;;) {
        if (!reason.empty()
            && (reason.back() == ' ' || reason.back() == '.' || reason.back() == '\n' || reason.back() == '\r')) {
            reason.pop_back();
        } else if (reason.ends_with("。")) {
            reason.resize(reason.size() - std::string_view("。").size());
        } else {
            break;
        }
    }
    return FormatText("ファイル \"%s\" を作成できません。%s", { path, reason });
}

} // namespace

FileCreateError::FileCreateError(std::string_view path, int errnum)
    : Error(FileCreateText(path, errnum))
    , m_errnum(errnum)
{
}

Error ListIndexError(int index)
{
    return Error(FormatText("リストのインデックスが範囲を超えています (%d)", { std::to_string(index) }));
}

Error ScanLineError() { return Error("スキャンラインのインデックスが範囲を超えました"); }

Error ResourceNotFoundError(std::string_view name)
{
    return Error(FormatText("%s リソースが見つかりません", { name }));
}

Error FileOpenError(std::string_view path, int errnum) { return FileOpenError(path, SystemErrorText(errnum)); }

Error FileOpenError(std::string_view path, std::string_view reason)
{
    return Error(FormatText("ファイル %s は開けません。 %s ", { path, reason }));
}

Error NotIntegerError(std::string_view text) { return Error(FormatText("''%s'' は整数ではありません", { text })); }

Error NotFloatError(std::string_view text) { return Error(FormatText("'%s' は浮動小数点数ではありません", { text })); }

Error FloatOverflowError() { return Error("浮動小数点数のオーバーフロー"); }

Error SideFilesError(std::string_view path)
{
    return Error(FormatText("%s は通常のファイルではないため、ワールド ファイルを横に置けません", { path }));
}

Error SameFileError(std::string_view path, std::string_view other)
{
    return Error(FormatText("\"%s\" と \"%s\" は同じファイルです。一つのファイルに二つを書くことはできません。",
                            { path, other }));
}

std::string SystemErrorText(int errnum)
{
    switch (errnum) {
    case ENOENT: return "指定されたファイルが見つかりません。";
    case ENOTDIR: return "パスの途中にフォルダーではないファイルがあります。";
    case EBADF: return "ハンドルが無効です (出力先が閉じられています)。";
    case EPIPE: return "パイプは閉じられています。";
    case EACCES:
    case EPERM: return "アクセスが拒否されました。";
    case EROFS: return "読み取り専用のファイル システムには書き込めません。";
    case ENOSPC:
    case EDQUOT: return "ディスクに十分な空き領域がありません。";
    case EISDIR: return "指定されたパスはフォルダーです。";
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return "プロセスはファイルにアクセスできません。別のプロセスが使用中です。";
    case ENOMEM: return "このコマンドを実行するのに十分な記憶域がありません。";
    case EMFILE:
    case ENFILE: return "開いているファイルが多すぎます。";
    case ENAMETOOLONG: return "ファイル名が長すぎます。";
    case ELOOP: return "シンボリック リンクが多すぎるか、循環しています。";
    case EIO: return "I/O デバイス エラーが発生しました。";
    case EFBIG: return "ファイルが大きすぎます。";
    case EINVAL: return "パラメーターが間違っています。";
    case EINTR: return "操作は中断されました。";
    case EEXIST: return "既に存在するファイルを作成することはできません。";
    case ENXIO:
    case ENODEV: return "指定されたデバイスが見つかりません。";
    default: return "エラー " + std::to_string(errnum) + " が発生しました。";
    }
}

} // namespace orvane
