#include "ui/Draw.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Draw {

double width(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

double text(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
            const QColor& color, Qt::Alignment alignment)
{
    if (box.width() <= 0 || text.isEmpty())
        return 0;
    const QFontMetricsF fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, box.width() + 0.5);
    const double w = fm.horizontalAdvance(shown);
    double x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - w;
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - w / 2;
    double y;
    if (alignment & Qt::AlignTop)
        y = box.top() + fm.ascent();
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() - fm.descent();
    else
        y = box.center().y() - fm.height() / 2 + fm.ascent();
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(x, y), shown);
    return w;
}

} // namespace Draw
