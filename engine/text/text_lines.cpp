#include "text/text_lines.h"

namespace orvane {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at bytes[i], advancing i; malformed input gives U+FFFD for one byte.
char32_t NextUtf8(std::span<const std::uint8_t> bytes, std::size_t& i)
{
    const std::uint8_t lead = bytes[i++];
    if (lead < 0x80)
        return lead;
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        return kReplacement;
    }
    if (bytes.size() - i < static_cast<std::size_t>(length))
        return kReplacement;
    for (int k = 0; k < length; ++k) {
        if ((bytes[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80)
            return kReplacement;
        c = c << 6 | (bytes[i + static_cast<std::size_t>(k)] & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kReplacement;
    i += static_cast<std::size_t>(length);
    return c;
}

// Decodes UTF-16 from bytes[start...], up to the first NUL.
std::string DecodeUtf16(std::span<const std::uint8_t> bytes, std::size_t start, bool bigEndian)
{
    std::string text;
    const auto unitAt = [&](std::size_t at) -> char32_t {
        return bigEndian ? (bytes[at] << 8 | bytes[at + 1]) : (bytes[at] | bytes[at + 1] << 8);
    };
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        char32_t c = unitAt(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                c = kReplacement;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        if (c == 0)
            break;
        AppendUtf8(text, c);
    }
    return text;
}

std::string DecodeText(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return DecodeUtf16(bytes, 2, false);
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return DecodeUtf16(bytes, 2, true);
    std::size_t i = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    std::string text;
    text.reserve(bytes.size() - i);
    while (i < bytes.size()) {
        // Runs of ASCII, the common case, go across whole.
        std::size_t run = i;
        while (run < bytes.size() && bytes[run] != 0 && bytes[run] < 0x80)
            ++run;
        text.append(reinterpret_cast<const char*>(bytes.data() + i), run - i);
        i = run;
        if (i == bytes.size())
            break;
        const char32_t c = NextUtf8(bytes, i);
        if (c == 0)
            break;
        AppendUtf8(text, c);
    }
    return text;
}

} // namespace

TextLines SplitTextLines(std::span<const std::uint8_t> bytes)
{
    TextLines result { std::make_unique<const std::string>(DecodeText(bytes)), {} };
    result.lines = SplitLines(*result.text);
    return result;
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.push_back(text.substr(start, end - start));
        start = end + (text.substr(end).starts_with("\r\n") ? 2 : 1);
    }
    return lines;
}

std::string_view TrimControls(std::string_view text)
{
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && isControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isControl(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace orvane
