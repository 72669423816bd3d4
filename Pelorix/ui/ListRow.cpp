#include "ui/ListRow.h"

#include "ui/Draw.h"
#include "ui/StatusDot.h"
#include "ui/ThemeFont.h"

#include <QPaintEvent>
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

ListRow::Places ListRow::places(const Model& m) const
{
    const double h = height(), w = width();
    const double figure = valueWidth(m);
    const double valueLine = Draw::lineHeight(valueFont(m));
    const double left = side + dot + gap;
    const double room = std::max(w - side - figure - minGap - left, 0.0);
    const double titleHeight = Draw::lineHeight(titleFont());
    const double subtitleHeight = m.subtitle ? lineGap + Draw::lineHeight(subtitleFont()) : 0;
    const double top = (h - titleHeight - subtitleHeight) / 2;
    Places at;
    at.dot = QRectF(0, 0, 2 * StatusDot::reach, 2 * StatusDot::reach)
                 .translated(side + dot / 2 - StatusDot::reach, h / 2 - StatusDot::reach);
    at.value = {w - side - figure, 0, figure, h};
    at.valueInk = {at.value.left(), (h - valueLine) / 2, figure, valueLine};
    at.title = {left, top, room, titleHeight};
    at.titleInk = {left, top, std::min(Draw::width(m.title, titleFont()), room), titleHeight};
    if (m.subtitle) {
        at.subtitle = {left, top + titleHeight + lineGap, room, subtitleHeight - lineGap};
        at.subtitleInk = at.subtitle;
        at.subtitleInk.setWidth(std::min(Draw::width(*m.subtitle, subtitleFont()), room));
    }
    return at;
}

QRegion ListRow::changedArea(const Model& old) const
{
    // The parts that changed, each where it was and where it is now, with a pixel for the
    // antialiased edges; a subtitle that comes or goes moves the title.
    if (old.subtitle.has_value() != current.subtitle.has_value())
        return rect();
    const Places was = places(old), now = places(current);
    QRegion area;
    const auto part = [&](bool changed, const QRectF& before, const QRectF& after) {
        if (changed)
            area += before.united(after).toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
    };
    part(old.level != current.level, was.dot, now.dot);
    part(old.value != current.value || old.valueTint != current.valueTint ||
             old.valueBold != current.valueBold,
         was.valueInk, now.valueInk);
    // A wider figure can shorten the texts' room, and so cut them differently.
    part(old.title != current.title || was.title != now.title, was.titleInk, now.titleInk);
    part(old.subtitle != current.subtitle || was.subtitle != now.subtitle, was.subtitleInk,
         now.subtitleInk);
    return area;
}

QSize ListRow::sizeHint() const
{
    // A row takes its list's width and cuts its texts to it, so it asks for no more than its
    // least: a new title or subtitle, as when processes trade places, lays nothing out.
    return minimumSizeHint();
}

QSize ListRow::minimumSizeHint() const
{
    double text = Draw::lineHeight(titleFont());
    if (current.subtitle)
        text += lineGap + Draw::lineHeight(subtitleFont());
    const double h = std::max(minHeight, text + 2 * vertical);
    const double w = 2 * side + dot + gap + 40 + minGap + Draw::width(current.value, valueFont());
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void ListRow::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Places at = places(current);
    // Only the parts the repaint covers: a new figure is drawn alone. A glyph's ink may stand a
    // pixel past its advance.
    const QRegion& dirty = event->region();
    const auto touched = [&](const QRectF& r) {
        return dirty.intersects(r.toAlignedRect().adjusted(-2, -2, 2, 2));
    };
    if (touched(at.dot))
        StatusDot::paint(p, at.dot.center(), current.level);
    if (touched(at.value))
        Draw::text(p, at.value, current.value, valueFont(), Palette::color(current.valueTint),
                   Qt::AlignRight | Qt::AlignVCenter);
    if (touched(at.title))
        Draw::text(p, at.title, current.title, titleFont(), Palette::text());
    if (current.subtitle && touched(at.subtitle))
        Draw::text(p, at.subtitle, *current.subtitle, subtitleFont(), Palette::muted());
}

// Its texts where they are drawn; the dot's level in words.
Readable::Reading ListRow::reading() const
{
    const Places at = places(current);
    Reading r{QAccessible::ListItem,
              current.title,
              {{current.title, at.titleInk},
               {current.subtitle.value_or(QString()), at.subtitleInk, current.subtitleColumn},
               {current.value, at.valueInk, current.valueColumn}}};
    r.level = current.level;
    return r;
}
