#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QBrush;
class QPainter;
class QPainterPath;

// Small painting helpers of the components: one line of text in a box, cut with "…" at its
// end when it does not fit, vertically centred on its line box. Texts are measured and drawn
// as Text::oneLine makes them.
namespace Draw {

double width(const QString& text, const QFont& font);
double lineHeight(const QFont& font);
// Fills `path` as QPainter::fillPath does, in bands of a few rows: the raster engine hands a
// blend of 96 spans or more to a thread pool and waits for it, which costs a small shape more
// than its pixels, and an antialiased edge makes a span of every pixel its coverage changes.
void fillPath(QPainter& p, const QPainterPath& path, const QBrush& brush);
// Draws `text` with its baseline starting at `origin` in the painter's pen: the glyphs and the
// places QPainter::drawText gives them, from a shaping kept per font and text.
void line(QPainter& p, QPointF origin, const QString& text, const QFont& font);
// Returns the width actually drawn.
double text(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
            const QColor& color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace Draw
