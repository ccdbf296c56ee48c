#include "page/pdf_text.h"

#include "text/number_text.h"

#include <QRawFont>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane {
namespace {

// The glyphs of a font's subset in Qt's PDF files, as Qt numbers them: 0 is the missing glyph,
// then each glyph in the order it was first drawn; and the character first drawn with each.
struct FaceGlyphs {
    QRawFont raw;
    std::vector<quint32> glyphs { 0 };
    std::vector<char32_t> characters { 0 };
};

quint32 GlyphOf(const QRawFont& raw, char32_t character)
{
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&character, 1));
    return glyphs.isEmpty() ? 0 : glyphs.front();
}

// One entry a face: fonts of one file at any size share a subset.
std::vector<FaceGlyphs> GlyphsByFace(std::span<const DrawnText> drawn)
{
    std::vector<FaceGlyphs> faces;
    std::vector<std::map<quint32, std::size_t>> numbered;
    for (const DrawnText& piece : drawn) {
        const QRawFont raw = QRawFont::fromFont(piece.font);
        if (!raw.isValid())
            continue;
        auto face = std::ranges::find_if(faces, [&](const FaceGlyphs& f) {
            return f.raw.familyName() == raw.familyName() && f.raw.styleName() == raw.styleName();
        });
        if (face == faces.end()) {
            faces.push_back({ raw });
            numbered.emplace_back();
            face = faces.end() - 1;
        }
        std::map<quint32, std::size_t>& numbers = numbered[static_cast<std::size_t>(face - faces.begin())];
        for (const char32_t character : piece.text.toUcs4()) {
            if (character < 0x20)
                continue; // line breaks and the like are no glyphs
            const quint32 glyph = GlyphOf(face->raw, character);
            if (glyph == 0 || numbers.contains(glyph))
                continue; // another font's, or drawn before
            numbers.emplace(glyph, face->glyphs.size());
            face->glyphs.push_back(glyph);
            face->characters.push_back(character);
        }
    }
    return faces;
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

// What a map Qt wrote says of each glyph: its code point, or none for a range whose lines this
// does not read.
std::optional<std::map<int, char16_t>> ReadMap(const QByteArray& map)
{
    std::map<int, char16_t> codes;
    for (const auto& [open, close, ranges] :
         { std::tuple { "beginbfrange", "endbfrange", true }, std::tuple { "beginbfchar", "endbfchar", false } }) {
        for (qsizetype from = 0; (from = map.indexOf(open, from)) >= 0;) {
            const qsizetype end = map.indexOf(close, from);
            if (end < 0)
                return std::nullopt;
            std::vector<int> tokens;
            for (qsizetype line = from + qsizetype(std::strlen(open)); line < end;) {
                qsizetype lineEnd = map.indexOf('\n', line);
                if (lineEnd < 0 || lineEnd > end)
                    lineEnd = end;
                tokens.clear();
                for (qsizetype at = map.indexOf('<', line); at >= 0 && at < lineEnd; at = map.indexOf('<', at + 1)) {
                    const int code = Code16At(map, at);
                    if (code < 0)
                        return std::nullopt;
                    tokens.push_back(code);
                }
                line = lineEnd + 1;
                if (tokens.empty())
                    continue;
                if (!ranges && tokens.size() == 2) {
                    codes[tokens[0]] = static_cast<char16_t>(tokens[1]);
                } else if (ranges && tokens.size() >= 3) {
                    const bool array = tokens.size() > 3 || map.mid(line, lineEnd - line).contains('[');
                    for (int glyph = tokens[0]; glyph <= tokens[1]; ++glyph) {
                        const std::size_t index = array ? std::size_t(2 + glyph - tokens[0]) : 2;
                        if (index >= tokens.size())
                            return std::nullopt;
                        codes[glyph] = static_cast<char16_t>(array ? tokens[index] : tokens[2] + glyph - tokens[0]);
                    }
                } else {
                    return std::nullopt;
                }
            }
            from = end;
        }
    }
    return codes;
}

// The face whose subset a map is of: every glyph the map gives a character to is that
// character's glyph in the face.
const FaceGlyphs* FaceOfMap(const std::map<int, char16_t>& codes, std::span<const FaceGlyphs> faces)
{
    for (const FaceGlyphs& face : faces) {
        int matched = 0;
        bool sound = true;
        for (const auto& [glyph, code] : codes) {
            if (glyph == 0 || code == 0)
                continue;
            if (glyph >= static_cast<int>(face.glyphs.size())
                || GlyphOf(face.raw, code) != face.glyphs[static_cast<std::size_t>(glyph)]) {
                sound = false;
                break;
            }
            ++matched;
        }
        if (sound && matched > 0)
            return &face;
    }
    return nullptr;
}

void AppendHex16(QByteArray& out, unsigned value)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", value & 0xFFFF);
    out.append(hex, 4);
}

// A ToUnicode map of every glyph of `face` (PDF 32000-1:2008, 9.10.3), beyond the BMP as UTF-16
// surrogate pairs, in blocks of at most 100 entries.
QByteArray WriteMap(const FaceGlyphs& face)
{
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    constexpr std::size_t kBlock = 100;
    for (std::size_t first = 1; first < face.glyphs.size(); first += kBlock) {
        const std::size_t last = std::min(face.glyphs.size(), first + kBlock);
        map += QByteArray::number(static_cast<qulonglong>(last - first)) + " beginbfchar\n";
        for (std::size_t glyph = first; glyph < last; ++glyph) {
            const char32_t c = face.characters[glyph];
            map += '<';
            AppendHex16(map, static_cast<unsigned>(glyph));
            map += "> <";
            if (c > 0xFFFF) {
                AppendHex16(map, 0xD800 + ((c - 0x10000) >> 10));
                AppendHex16(map, 0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                AppendHex16(map, c);
            }
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

// The classic cross-reference table of a file Qt wrote: where it starts, and each object's
// offset.
struct CrossReference {
    qsizetype table { 0 };
    std::vector<qsizetype> offsets;
};

std::optional<qsizetype> NumberAt(const QByteArray& pdf, qsizetype at)
{
    while (at < pdf.size() && (pdf[at] == ' ' || pdf[at] == '\n' || pdf[at] == '\r'))
        ++at;
    qsizetype value = 0;
    const auto [end, error] = std::from_chars(pdf.constData() + at, pdf.constData() + pdf.size(), value);
    if (error != std::errc() || end == pdf.constData() + at)
        return std::nullopt;
    return value;
}

std::optional<CrossReference> ReadCrossReference(const QByteArray& pdf)
{
    const qsizetype mark = pdf.lastIndexOf("startxref");
    if (mark < 0)
        return std::nullopt;
    const auto table = NumberAt(pdf, mark + 9);
    if (!table || *table < 0 || *table >= pdf.size() || !pdf.mid(*table, 5).startsWith("xref\n"))
        return std::nullopt;
    const qsizetype header = *table + 5;
    const auto first = NumberAt(pdf, header);
    const qsizetype space = pdf.indexOf(' ', header);
    const auto count = space < 0 ? std::nullopt : NumberAt(pdf, space + 1);
    const qsizetype entries = pdf.indexOf('\n', header) + 1;
    if (!first || *first != 0 || !count || entries <= 0 || entries + *count * 20 > pdf.size())
        return std::nullopt;
    CrossReference xref { *table, {} };
    for (qsizetype i = 0; i < *count; ++i) {
        const auto offset = NumberAt(pdf, entries + i * 20);
        if (!offset)
            return std::nullopt;
        xref.offsets.push_back(pdf[entries + i * 20 + 17] == 'n' ? *offset : -1);
    }
    return xref;
}

// A stream Qt wrote with its length given directly: where the number and the content lie.
struct StreamPlace {
    qsizetype lengthAt { 0 }, lengthSize { 0 };
    qsizetype contentAt { 0 }, contentSize { 0 };
};

std::optional<StreamPlace> StreamOfObject(const QByteArray& pdf, qsizetype object)
{
    const qsizetype dictEnd = pdf.indexOf("stream\n", object);
    const qsizetype length = pdf.indexOf("/Length ", object);
    if (dictEnd < 0 || length < 0 || length > dictEnd || pdf.mid(object, dictEnd - object).contains("/Filter"))
        return std::nullopt;
    StreamPlace place;
    place.lengthAt = length + 8;
    const auto size = NumberAt(pdf, place.lengthAt);
    if (!size || pdf.mid(place.lengthAt, dictEnd - place.lengthAt).contains(" R"))
        return std::nullopt; // a length held elsewhere
    place.lengthSize = qsizetype(std::to_string(*size).size());
    place.contentAt = dictEnd + 7;
    place.contentSize = *size;
    if (place.contentAt + place.contentSize > pdf.size()
        || !pdf.mid(place.contentAt + place.contentSize, 12).contains("endstream"))
        return std::nullopt;
    return place;
}

struct Edit {
    qsizetype at, size;
    QByteArray replacement;
};

// Applies `edits`, in order and apart, and moves the cross-reference table's offsets with them.
void ApplyEdits(QByteArray& pdf, std::vector<Edit> edits, const CrossReference& xref)
{
    std::ranges::sort(edits, {}, &Edit::at);
    const auto shifted = [&](qsizetype offset) {
        qsizetype shift = 0;
        for (const Edit& edit : edits)
            if (edit.at < offset)
                shift += edit.replacement.size() - edit.size;
        return offset + shift;
    };
    QByteArray out;
    out.reserve(pdf.size() + 4096);
    qsizetype from = 0;
    for (const Edit& edit : edits) {
        out += pdf.mid(from, edit.at - from);
        out += edit.replacement;
        from = edit.at + edit.size;
    }
    out += pdf.mid(from);
    const qsizetype table = shifted(xref.table);
    const qsizetype entries = out.indexOf('\n', table + 5) + 1;
    for (std::size_t i = 0; i < xref.offsets.size(); ++i) {
        if (xref.offsets[i] < 0)
            continue;
        char field[12];
        std::snprintf(field, sizeof field, "%010lld", static_cast<long long>(shifted(xref.offsets[i])));
        out.replace(entries + qsizetype(i) * 20, 10, field, 10);
    }
    const qsizetype mark = out.lastIndexOf("startxref");
    const qsizetype number = out.indexOf('\n', mark) + 1;
    const qsizetype numberEnd = out.indexOf(' ', number) >= 0 && out.indexOf(' ', number) < out.indexOf('\n', number)
        ? out.indexOf(' ', number)
        : out.indexOf('\n', number);
    out.replace(number, numberEnd - number, QByteArray::number(static_cast<qlonglong>(table)));
    pdf = std::move(out);
}

// Each ToUnicode map of a face of `drawn` written anew; the maps of other fonts as they were.
// Nothing when the file is not as Qt writes it.
std::optional<int> RewriteMaps(QByteArray& pdf, std::span<const DrawnText> drawn)
{
    const auto xref = ReadCrossReference(pdf);
    if (!xref)
        return std::nullopt;
    const std::vector<FaceGlyphs> faces = GlyphsByFace(drawn);
    std::vector<Edit> edits;
    int written = 0;
    for (qsizetype at = 0; (at = pdf.indexOf("/ToUnicode ", at)) >= 0; ++at) {
        const auto object = NumberAt(pdf, at + 11);
        if (!object || *object <= 0 || *object >= qsizetype(xref->offsets.size()) || xref->offsets[*object] < 0)
            return std::nullopt;
        const auto stream = StreamOfObject(pdf, xref->offsets[*object]);
        if (!stream)
            return std::nullopt;
        const auto codes = ReadMap(pdf.mid(stream->contentAt, stream->contentSize));
        if (!codes)
            return std::nullopt;
        const FaceGlyphs* face = FaceOfMap(*codes, faces);
        if (!face)
            continue; // a font that drew nothing of ours: as Qt wrote it
        const QByteArray map = WriteMap(*face);
        edits.push_back({ stream->lengthAt, stream->lengthSize, QByteArray::number(map.size()) });
        edits.push_back({ stream->contentAt, stream->contentSize, map });
        written += static_cast<int>(face->glyphs.size()) - 1;
    }
    if (!edits.empty())
        ApplyEdits(pdf, std::move(edits), *xref);
    return written;
}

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

// The maps mended where they are, which keeps every byte offset of the file.
int MendInPlace(QByteArray& pdf, std::span<const DrawnText> drawn)
{
    // Each font's text at once: a font's reverse map costs a look at every code point.
    std::vector<DrawnText> byFont;
    for (const DrawnText& piece : drawn) {
        const auto same = std::ranges::find_if(byFont, [&](const DrawnText& f) { return f.font == piece.font; });
        if (same == byFont.end())
            byFont.push_back(piece);
        else
            same->text += piece.text;
    }
    std::map<char16_t, char16_t> replacements;
    for (const DrawnText& piece : byFont)
        AddAliases(piece.font, piece.text, replacements);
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

} // namespace

int MendToUnicodeMaps(QByteArray& pdf, std::span<const DrawnText> drawn)
{
    if (const std::optional<int> written = RewriteMaps(pdf, drawn))
        return *written;
    return MendInPlace(pdf, drawn);
}

} // namespace orvane
