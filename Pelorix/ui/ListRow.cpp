#include "ui/ListRow.h"

#include "ui/Draw.h"
#include "ui/StatusDot.h"
#include "ui/ThemeFont.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QFont titleFont()
{
    return ThemeFont::system(13, QFont::DemiBold);
}

QFont subtitleFont()
{
    return ThemeFont::system(11.5, QFont::Medium);
}

constexpr double side = 14, vertical = 9, minHeight = 40, dot = 8, gap = 12, minGap = 8,
                 lineGap = 1;

} // namespace

ListRow::Model ListRow::build(Level level, const QString& title,
                              const std::optional<QString>& subtitle, const QString& value)
{
    const bool raised = level != Level::ok;
    return {level,
            title,
            subtitle,
            value,
            raised ? Tint{Palette::levelRole(level)} : Tint{ColorRole::secondary},
            raised};
}

ListRow::ListRow(QWidget* parent) : ModelView(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont ListRow::valueFont(const Model& m)
{
    return ThemeFont::mono(13, m.valueBold ? QFont::Bold : QFont::Medium);
}

double ListRow::valueWidth(const Model& m) const
{
    return std::min(Draw::width(m.value, valueFont(m)),
                    std::max(width() - 2 * side - dot - gap, 0.0));
}

QRect ListRow::changedArea(const Model& old) const
{
    Model rest = old;
    rest.value = current.value;
    rest.valueTint = current.valueTint;
    rest.valueBold = current.valueBold;
    if (!(rest == current))
        return rect();
    // Only the figure changed: unless the title or subtitle now fits differently, the figure's
    // place (the wider of the old and the new) is all that changes.
    const double figure = std::max(valueWidth(old), valueWidth(current));
    const double left = side + dot + gap;
    const double room = width() - side - figure - minGap - left;
    if (Draw::width(current.title, titleFont()) > room + 0.5 ||
        (current.subtitle && Draw::width(*current.subtitle, subtitleFont()) > room + 0.5))
        return rect();
    // A pixel to the left for the glyphs' antialiased edges.
    const int x = std::max(int(std::floor(width() - side - figure)) - 1, 0);
    return {x, 0, width() - x, height()};
}

QSize ListRow::sizeHint() const
{
    double text = Draw::lineHeight(titleFont());
    if (current.subtitle)
        text += lineGap + Draw::lineHeight(subtitleFont());
    const double h = std::max(minHeight, text + 2 * vertical);
    const double w =
        2 * side + dot + gap +
        std::max(Draw::width(current.title, titleFont()),
                 current.subtitle ? Draw::width(*current.subtitle, subtitleFont()) : 0.0) +
        minGap + Draw::width(current.value, valueFont());
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize ListRow::minimumSizeHint() const
{
    return {int(std::ceil(2 * side + dot + gap + 40 + minGap +
                          Draw::width(current.value, valueFont()))),
            sizeHint().height()};
}

void ListRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height(), w = width();
    StatusDot::paint(p, QPointF(side + dot / 2, h / 2), current.level);

    const double figure = valueWidth(current);
    Draw::text(p, QRectF(w - side - figure, 0, figure, h), current.value, valueFont(),
               Palette::color(current.valueTint), Qt::AlignRight | Qt::AlignVCenter);

    const double left = side + dot + gap;
    const double room = std::max(w - side - figure - minGap - left, 0.0);
    const double titleHeight = Draw::lineHeight(titleFont());
    const double subtitleHeight = current.subtitle ? lineGap + Draw::lineHeight(subtitleFont()) : 0;
    const double top = (h - titleHeight - subtitleHeight) / 2;
    Draw::text(p, QRectF(left, top, room, titleHeight), current.title, titleFont(),
               Palette::text());
    if (current.subtitle)
        Draw::text(p, QRectF(left, top + titleHeight + lineGap, room, subtitleHeight - lineGap),
                   *current.subtitle, subtitleFont(), Palette::muted());
}
