#include "palette_strip.h"

#include "bitmap_image.h"

#include <QPainter>

void DrawPaletteStrip(const orvane::PaletteList& list, QPainter& canvas, int index, const QRect& rect,
                      OwnerDrawState state, const QColor& highlight) noexcept
{
    try {
        if (state.selected && !state.comboBoxEdit)
            canvas.fillRect(rect, highlight);
        const int width = rect.width() - 2 * kStripMargin;
        if (width <= 0)
            return;
        // Smooth scaling averages every source pixel into the strip, all 12 rows included.
        const QImage strip = ToQImage(list.Item(index).image)
                                 .scaled(width, kStripHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        canvas.drawImage(rect.left() + kStripMargin, rect.top() + kStripMargin, strip);
    } catch (...) {
        // Dropped: a strip that cannot be drawn is left out, and the list stays usable.
    }
}
