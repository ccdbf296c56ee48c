// Mending what Qt's PDF writer says the text is. Its ToUnicode maps give each glyph the lowest code
// point the font maps to it, and Noto Sans CJK maps many characters to the glyphs of others: the
// Kangxi radicals share their ideographs' glyphs (日 is extracted, searched and copied as ⽇,
// U+2F47), the tab shares the space's, U+2027 the katakana middle dot's. Knowing which characters
// were drawn, the maps are mended in place: each code point that stands for a drawn character's
// glyph is replaced by that character, which keeps every byte offset of the file.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>

namespace orvane {

// Replaces in every ToUnicode map of `pdf` the code points Qt wrote for the glyphs of `drawn`, set
// in `fonts`, by the characters of `drawn`. Characters outside the Basic Multilingual Plane are
// left as they are. Returns how many entries it replaced.
int MendToUnicodeMaps(QByteArray& pdf, const QString& drawn, const QList<QFont>& fonts);

} // namespace orvane
