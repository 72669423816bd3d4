#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Small painting helpers of the components: one line of text in a box, cut with "…" at its
// end when it does not fit, vertically centred on its line box. Texts are measured and drawn
// as Text::oneLine makes them.
namespace Draw {

double width(const QString& text, const QFont& font);
double lineHeight(const QFont& font);
// Returns the width actually drawn.
double text(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
            const QColor& color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace Draw
