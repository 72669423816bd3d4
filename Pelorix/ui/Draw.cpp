#include "ui/Draw.h"

#include "common/Text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

namespace {

// Shaping a text is most of what measuring it costs, and views measure the same few texts on
// every paint and layout; the widths are kept per thread, as fonts are.
double measured(const QString& text, const QFont& font, const QFontMetricsF& fm)
{
    thread_local QHash<QFont, QHash<QString, double>> widths;
    thread_local qsizetype count = 0;
    if (count > 8192) {
        widths.clear();
        count = 0;
    }
    QHash<QString, double>& ofFont = widths[font];
    auto it = ofFont.constFind(text);
    if (it != ofFont.constEnd())
        return *it;
    ++count;
    return *ofFont.insert(text, fm.horizontalAdvance(text));
}

} // namespace

namespace Draw {

double width(const QString& text, const QFont& font)
{
    return measured(Text::oneLine(text), font, QFontMetricsF(font));
}

double lineHeight(const QFont& font)
{
    thread_local QHash<QFont, double> heights;
    if (auto it = heights.constFind(font); it != heights.constEnd())
        return *it;
    if (heights.size() > 256)
        heights.clear();
    return *heights.insert(font, QFontMetricsF(font).height());
}

double text(QPainter& p, const QRectF& box, const QString& raw, const QFont& font,
            const QColor& color, Qt::Alignment alignment)
{
    if (box.width() <= 0 || raw.isEmpty())
        return 0;
    // Outside text draws as what it is, on its one line (see Text::oneLine).
    const QString text = Text::oneLine(raw);
    const QFontMetricsF fm(font);
    // Eliding leaves a text that fits as it is.
    QString shown = text;
    double w = measured(text, font, fm);
    if (w > box.width() + 0.5) {
        shown = fm.elidedText(text, Qt::ElideRight, box.width() + 0.5);
        w = fm.horizontalAdvance(shown);
    }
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
