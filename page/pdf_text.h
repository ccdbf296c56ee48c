// Mending what Qt's PDF writer says the text is. Its ToUnicode maps give each glyph the lowest code
// point of the Basic Multilingual Plane the font maps to it, and none at all to the glyphs of
// characters beyond it: Noto Sans CJK maps many characters to the glyphs of others (the Kangxi
// radicals share their ideographs' glyphs, so 日 is extracted, searched and copied as ⽇, U+2F47;
// U+2027 shares the katakana middle dot's), and 𠮷 (U+20BB7) is not extracted at all. Knowing what
// was drawn in which font, each font's map is written anew, every glyph mapped to the character
// drawn with it.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

#include <span>

namespace orvane {

// A text drawn on a page, in its font, in the order of drawing.
struct DrawnText {
    QFont font;
    QString text;
};

// Writes every ToUnicode map of `pdf`, a file of Qt's PDF writer, anew from `drawn`, where a font
// of `drawn` is the map's font (the glyphs of its subset are those of the text drawn in it, in
// order); the file's cross-reference table follows. Where a map or the file is not as Qt writes
// them, the map is mended in place instead: each code point that stands for a drawn character's
// glyph is replaced by that character. Returns how many glyphs' characters it wrote or replaced.
int MendToUnicodeMaps(QByteArray& pdf, std::span<const DrawnText> drawn);

} // namespace orvane
