#include "page/pdf_text.h"

#include "text/number_text.h"

#include <QRawFont>

#include <cstdio>
#include <map>
#include <vector>

namespace orvane {
namespace {

// What Qt writes for each character of `drawn` whose glyph a lower code point shares, in `font`.
void AddAliases(const QFont& font, const QString& drawn, std::map<char16_t, char16_t>& replacements)
{
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return;
    // The lowest code point of each glyph, as the writer's reverse map finds it.
    QString all(0xFFFF, Qt::Uninitialized);
    for (int code = 1; code <= 0xFFFF; ++code)
        all[code - 1] = (code >= 0xD800 && code <= 0xDFFF) ? QChar(0xFFFD) : QChar(static_cast<char16_t>(code));
    const QList<quint32> glyphs = raw.glyphIndexesForString(all);
    std::map<quint32, char16_t> lowest;
    for (int i = 0; i < glyphs.size() && i < all.size(); ++i)
        if (glyphs[i] != 0 && all[i] != QChar(0xFFFD))
            lowest.try_emplace(glyphs[i], all[i].unicode());
    for (const QChar c : drawn) {
        if (c.isSurrogate())
            continue;
        const auto glyph = raw.glyphIndexesForString(QString(c));
        if (glyph.isEmpty())
            continue;
        const auto found = lowest.find(glyph.front());
        if (found != lowest.end() && found->second != c.unicode())
            replacements.emplace(found->second, c.unicode());
    }
}

// The <XXXX> token at `at`, or -1.
int Code16At(const QByteArray& pdf, qsizetype at)
{
    if (at < 0 || at + 6 > pdf.size() || pdf[at] != '<' || pdf[at + 5] != '>')
        return -1;
    int code = 0;
    for (int i = 1; i <= 4; ++i) {
        const int digit = HexDigitValue(pdf[at + i]);
        if (digit < 0)
            return -1;
        code = code * 16 + digit;
    }
    return code;
}

// Mends the destinations of the mapping lines from `begin` to `end`: each line holds its source
// codes first (`sources` tokens), then what they map to. A range mapped to one start code counts
// up from it, so only a range of one code is mended.
int MendLines(QByteArray& pdf, qsizetype begin, qsizetype end, int sources,
              const std::map<char16_t, char16_t>& replacements)
{
    int mended = 0;
    qsizetype line = begin;
    while (line < end) {
        qsizetype lineEnd = pdf.indexOf('\n', line);
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        const qsizetype first = pdf.indexOf('<', line);
        const qsizetype second = first < 0 ? -1 : pdf.indexOf('<', first + 1);
        const bool array = pdf.indexOf('[', line) >= 0 && pdf.indexOf('[', line) < lineEnd;
        const bool single = sources == 1 || array || Code16At(pdf, first) == Code16At(pdf, second);
        int token = 0;
        for (qsizetype at = line; at < lineEnd; ++at) {
            if (pdf[at] != '<')
                continue;
            const int code = Code16At(pdf, at);
            if (code >= 0 && token >= sources && single) {
                const auto found = replacements.find(static_cast<char16_t>(code));
                if (found != replacements.end()) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(found->second));
                    pdf.replace(at + 1, 4, hex, 4);
                    ++mended;
                }
            }
            ++token;
        }
        line = lineEnd + 1;
    }
    return mended;
}

} // namespace

int MendToUnicodeMaps(QByteArray& pdf, const QString& drawn, const QList<QFont>& fonts)
{
    std::map<char16_t, char16_t> replacements;
    for (const QFont& font : fonts)
        AddAliases(font, drawn, replacements);
    if (replacements.empty())
        return 0;
    int mended = 0;
    for (const auto& [open, close, sources] :
         { std::tuple { "beginbfrange", "endbfrange", 2 }, std::tuple { "beginbfchar", "endbfchar", 1 } }) {
        qsizetype from = 0;
        while ((from = pdf.indexOf(open, from)) >= 0) {
            const qsizetype end = pdf.indexOf(close, from);
            if (end < 0)
                break;
            mended += MendLines(pdf, from + qsizetype(std::strlen(open)), end, sources, replacements);
            from = end;
        }
    }
    return mended;
}

} // namespace orvane
