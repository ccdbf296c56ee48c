// Labels drawn with Qt's painting, for pages, maps at print size and the zoom view alike: the type
// measured as Qt sets it, and a layout's labels painted as Japanese atlases draw them (blue water,
// spaced letters for seas, grey prefectures, ring-dots for prefectural offices, peaks with a small
// triangle and their height, a light halo over land). Text stays text: a PDF page's names can be
// searched and copied.
#pragma once

#include "labels/label_layout.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRectF>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace orvane {

// The labels' type, Noto Sans CJK JP as the page's own, `pixels` high.
[[nodiscard]] QFont LabelFont(double pixels, bool bold);

// The advances of the labels' type as Qt sets it, each size's metrics made once.
class QtLabelMeasure final : public LabelTextMeasure {
public:
    [[nodiscard]] double Advance(std::string_view text, double pixels, bool bold) const override;

private:
    mutable std::map<std::pair<int, bool>, QFontMetricsF> m_metrics;
};

// The ink of a label, and the lighter one of water over deep, dark sea.
[[nodiscard]] QColor InkColour(LabelInk ink, bool overDark = false);

// What the labels are painted over: an image laid on `rect` of the painter's coordinates, read
// for how dark the ground is under each label.
struct LabelGround {
    const QImage* image { nullptr };
    QRectF rect;
};

// Paints `layout`'s labels in the painter's coordinates, which are the layout's: symbols, halos,
// then the text. A label written in a plain row is text; spaced, turned or upright letters are
// painted as their outlines, and on a PDF the name is also written there as text, unseen, so that
// it can still be searched and copied whole. Only the labels on the painter's device that meet
// `visible`, when given, are painted.
void PaintLabels(QPainter& painter, const LabelLayout& layout, const LabelGround& ground = {},
                 std::optional<QRectF> visible = std::nullopt);

// A layout's labels made ready to paint again and again, as the zoom view paints them at every
// frame: each label's fonts, texts and ink (chosen from the ground under it) made the first time it
// is painted, its letters drawn as text, whose glyphs Qt keeps, and its halo as the same text in
// white about them. For the screen: a PDF gets PaintLabels.
class LabelArt {
public:
    LabelArt() = default;
    LabelArt(LabelLayout layout, LabelGround ground);

    [[nodiscard]] const LabelLayout& Layout() const { return m_layout; }
    // Paints the labels that meet `visible`, in the layout's coordinates.
    void Paint(QPainter& painter, const QRectF& visible);

private:
    struct Prepared {
        bool made { false };
        std::vector<QFont> fonts; // a run's each
        std::vector<QString> texts;
        QColor ink;
    };
    const Prepared& PreparedOf(std::size_t label);

    LabelLayout m_layout;
    LabelGround m_ground;
    std::vector<Prepared> m_prepared;
};

} // namespace orvane
