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
#include <QRawFont>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QPainter;

namespace orvane {

// The labels' type, Noto Sans CJK JP as the page's own, `pixels` high.
[[nodiscard]] QFont LabelFont(double pixels, bool bold);

// The advances of the labels' type as Qt sets it.
class QtLabelMeasure final : public LabelTextMeasure {
public:
    [[nodiscard]] double Advance(std::string_view text, double pixels, bool bold) const override;

private:
    // A face's advance widths in its design units, a glyph's each.
    struct DesignAdvances {
        QRawFont raw;
        int unitsPerEm { 0 };
        std::vector<std::uint16_t> advances;
    };
    [[nodiscard]] static DesignAdvances AdvancesOf(bool bold);

    mutable std::map<bool, DesignAdvances> m_design; // regular and bold
};

// The ink of a label, and the lighter one of water over deep, dark sea.
[[nodiscard]] QColor InkColour(LabelInk ink, bool overDark = false);

// What the labels are painted over: an image laid on `rect` of the painter's coordinates, read
// for how dark the ground is under each label.
struct LabelGround {
    const QImage* image { nullptr };
    QRectF rect;
};

// Paints `layout`'s labels in the painter's coordinates, which are the layout's: symbols, then the
// text, over a ground whose halos BakeHalos has made. Labels in a row are text, spaced letters a
// letter at a time; on a PDF, turned or upright letters are painted as their outlines, and the
// name is also written there as text, unseen, so that it can still be searched and copied whole.
// Only the labels on the painter's device that meet `visible`, when given, are painted.
void PaintLabels(QPainter& painter, const LabelLayout& layout, const LabelGround& ground = {},
                 std::optional<QRectF> visible = std::nullopt);
// The halos of a layout's labels over an image they go over, such as a page's map: each label's
// letters grown by its halo's width, found by a distance transform of the letters as drawn, white
// at most 88 %. So a PDF keeps halos as pixels of the map under its text rather than as outlines
// of every letter, and a page costs little more for them. They need no image to be found.
class LabelHalos {
public:
    LabelHalos() = default;
    // The halos over an image of `size` pixels, `toImage` taking the layout's coordinates to its.
    LabelHalos(const LabelLayout& layout, QSize size, const QTransform& toImage);
    [[nodiscard]] QSize Size() const { return m_size; }
    // Lightens `image`, of the size they were found for, by them.
    void LightenImage(QImage& image) const;
    // Lightens row `y` of such an image, its pixels as words red << 16 | green << 8 | blue.
    void LightenRow(int y, std::span<std::uint32_t> row) const;
    // Whether LightenRow would change anything in row `y`.
    [[nodiscard]] bool Lighten(int y) const;

private:
    struct Area {
        QRect rect;
        std::vector<std::uint8_t> shares; // in 256ths toward white, row by row
    };
    QSize m_size;
    std::vector<Area> m_areas;
};

// Both at once, for an image at hand.
void BakeHalos(QImage& image, const LabelLayout& layout, const QTransform& toImage);

// A layout's labels made ready to paint again and again, as the zoom view paints them at every
// frame: each label's halo and letters painted once into an image of its own the first time it is
// shown (its ink chosen then from the ground under it), which every frame after draws as it is.
// The letters are text, whose glyphs Qt keeps, and the halo the same text in white about them.
// For the screen: a PDF gets PaintLabels.
class LabelArt {
public:
    LabelArt() = default;
    LabelArt(LabelLayout layout, LabelGround ground);

    [[nodiscard]] const LabelLayout& Layout() const { return m_layout; }
    // Paints the labels that meet `visible`, in the layout's coordinates.
    void Paint(QPainter& painter, const QRectF& visible);

private:
    struct Prepared {
        QImage sprite; // at the device's pixels
        QPointF at;    // its top-left corner in the layout's coordinates
    };
    const Prepared& PreparedOf(std::size_t label, double pixelRatio);

    LabelLayout m_layout;
    LabelGround m_ground;
    std::vector<Prepared> m_prepared;
};

} // namespace orvane
