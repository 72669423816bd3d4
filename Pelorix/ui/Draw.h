#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QBrush;
class QPainter;
class QPainterPath;
class QWidget;

// Small painting helpers of the components: one line of text in a box, cut with "…" at its
// end when it does not fit, vertically centred on its line box. Texts are measured and drawn
// as Text::oneLine makes them. A text cut in a widget shows itself whole in a tooltip over
// the box it was cut in.
namespace Draw {

double width(const QString& text, const QFont& font);
double lineHeight(const QFont& font);
// Fills `path` as QPainter::fillPath does, in bands of a few rows: the raster engine hands a
// blend of 96 spans or more to a thread pool and waits for it, which costs a small shape more
// than its pixels, and an antialiased edge makes a span of every pixel its coverage changes.
void fillPath(QPainter& p, const QPainterPath& path, const QBrush& brush);
// Fills a rounded rectangle where `dirty` crosses it, as fillPath fills the shape there: the
// pixels wholly inside it as rectangles, its two ends in a colour from images made once, and a
// gradient's ends through the path (whose colours, as any gradient's, may then differ by a level
// from a fill of the whole). A repaint of a figure over a long bar fills a rectangle instead of
// the whole shape.
void fillRounded(QPainter& p, const QRectF& rect, double radius, const QBrush& brush,
                 const QRegion& dirty);
// Draws `text` with its baseline starting at `origin` in the painter's pen: the glyphs and the
// places QPainter::drawText gives them, from a shaping kept per font and text (for a figure,
// per font and the figure's form).
void line(QPainter& p, QPointF origin, const QString& text, const QFont& font);
// Returns the width actually drawn.
double text(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
            const QColor& color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// Where `text` draws in `box`: as wide as its glyphs (cut to the box), one line high, placed as
// the alignment places it. Empty for an empty text.
QRectF placed(const QRectF& box, const QString& text, const QFont& font,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// A text of a component as it draws it. A component that lists its texts once as pieces paints
// them and tells a reader where each one is from the same list.
struct Piece {
    QString text;
    QRectF box;
    QFont font;
    QColor color;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QRectF placed() const { return Draw::placed(box, text, font, alignment); }
};
double paint(QPainter& p, const Piece& piece);

// A figure fitted to a width: the font shrunk as far as `floor` of its size, and when that
// is not enough, the text broken onto more lines at its blanks, as evenly as they go. A line
// never starts with a word of signs alone ("₽", "+"): "1 445 ₽ + $12,50 +" / "€9,99". Only a
// word wider than the width at the floor is left to be cut.
struct Fit {
    QFont font;
    QList<QString> lines;
};
Fit fit(const QString& text, const QFont& font, double width, double floor);

// The texts cut at the last paint of `widget`, each with its whole text and the box it was cut
// in, in the widget's coordinates. Hovering such a box shows the whole text as a tooltip.
struct Cut {
    QRectF box;
    QString text;
    bool operator==(const Cut&) const = default;
};
QList<Cut> cuts(const QWidget* widget);
// Notes that `text` was drawn cut in `box` (the painter's coordinates) of the widget `p`
// paints; Draw::text does it for the texts it cuts.
void noteCut(QPainter& p, const QRectF& box, const QString& text);

} // namespace Draw
