#include "page/page_title.h"

#include "page/page_type.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

QFont TitleFont(double pixels) { return PageFont(pixels, true); }

// The text's lines at `width`, wrapped between words where there are any, else between any two
// characters (Japanese has no spaces); each without the blanks it was broken at.
QStringList WrappedLines(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    lines.removeAll(QString());
    return lines;
}

bool FitsOneLine(const QString& text, double pixels, double width)
{
    return QFontMetricsF(TitleFont(pixels)).horizontalAdvance(text) <= width;
}

// The text on at most `lines` lines at `pixels`, the lines as even as they can be: the narrowest
// width that takes no more lines.
std::optional<QStringList> Wrapped(const QString& text, double pixels, double width, int lines)
{
    const QFont font = TitleFont(pixels);
    const QStringList widest = WrappedLines(text, font, width);
    if (widest.size() > lines)
        return std::nullopt;
    const QFontMetricsF metrics(font);
    for (const QString& line : widest)
        if (metrics.horizontalAdvance(line) > width)
            return std::nullopt; // a word longer than the line
    double narrow = width / lines, wide = width;
    for (int step = 0; step < 12; ++step) {
        const double middle = (narrow + wide) / 2;
        if (WrappedLines(text, font, middle).size() > widest.size())
            narrow = middle;
        else
            wide = middle;
    }
    return WrappedLines(text, font, wide);
}

std::optional<FittedTitle> Fit(const QString& text, const PageLayout& layout)
{
    const double width = layout.title.width;
    const double largest = std::round(kTitleType * layout.textHeight);
    const double smallest = std::max(1.0, std::round(kSmallestTitleType * layout.textHeight));
    // One line: the title's size, or the largest whole pixel size down to the smallest that fits.
    for (double pixels = largest; pixels >= smallest; --pixels)
        if (FitsOneLine(text, pixels, width))
            return FittedTitle { { text }, pixels };
    if (layout.titleLines < 2)
        return std::nullopt;
    if (const auto lines = Wrapped(text, smallest, width, layout.titleLines))
        return FittedTitle { *lines, smallest };
    return std::nullopt;
}

// Of the title's characters, the most a layout of two lines takes from its start: whatever fits on
// one line at a larger size fits at the smallest, so only the smallest is tried.
long long FittingCharacters(const QList<uint>& characters, const PageLayout& layout)
{
    const double smallest = std::max(1.0, std::round(kSmallestTitleType * layout.textHeight));
    long long low = 0, high = characters.size();
    while (low < high) {
        const long long middle = (low + high + 1) / 2;
        const QString prefix = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                                                 static_cast<qsizetype>(middle));
        if (Wrapped(prefix, smallest, layout.title.width, layout.titleLines))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace

std::optional<FittedTitle> FitTitle(const PageLayout& layout, const std::string& title)
{
    if (title.empty())
        return std::nullopt;
    return Fit(Text(title), layout);
}

TitleTooLongError::TitleTooLongError(long long fitting, long long characters)
    : std::invalid_argument("題名が長すぎて用紙に入りません。この用紙の題名は " + std::to_string(fitting)
                            + " 文字までです (" + std::to_string(characters) + " 文字あります)。")
    , m_fitting(fitting)
    , m_characters(characters)
{
}

PageLayout LayOutPageForTitle(const PageOptions& options, PaperSize size, int dpi)
{
    const PageLayout oneLine = LayOutPage(options, size, dpi, 1);
    if (options.title.empty() || FitTitle(oneLine, options.title))
        return oneLine;
    const PageLayout twoLines = LayOutPage(options, size, dpi, kMaxTitleLines);
    if (FitTitle(twoLines, options.title))
        return twoLines;
    const QList<uint> characters = Text(options.title).toUcs4();
    throw TitleTooLongError(FittingCharacters(characters, twoLines), characters.size());
}

PageLayout LayOutPageForTitle(const PageOptions& options)
{
    return LayOutPageForTitle(options, SizeOfPaper(options.paper, options.landscape), options.dpi);
}

} // namespace orvane
