/*
 * Paints a rounded track and, over it, a capsule as wide as the clamped share of the value. A new
 * value is stored as it comes and schedules a repaint; clamping happens where the share is read,
 * for painting and screen readers alike. The name a reader hears is borrowed from a widget further
 * up.
 */
#include "ui/Bar.h"

#include "ui/Shapes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

Bar::Bar(double height, QWidget* parent) : QWidget(parent), thickness(height)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Rounded up: a height of 4.5 takes 5 whole pixels, while the track is still painted 4.5
    // thick.
    setFixedHeight(int(std::ceil(height)));
}

void Bar::set(double v, Level l)
{
    if (v == value && l == level)
        return;
    value = v;
    level = l;
    update();
}

double Bar::fraction(double value)
{
    // std::clamp would let NaN through, so it is caught first; 1.7 gives 1.
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

Tint Bar::fill(Level level)
{
    return level == Level::ok ? Tint{ColorRole::text, 0.8} : Tint{Palette::levelRole(level)};
}

QSize Bar::sizeHint() const
{
    return {60, int(std::ceil(thickness))};
}

void Bar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), thickness);
    p.fillPath(Shapes::capsule(track), Palette::tileFill());
    const double filled = track.width() * fraction(value);
    if (filled > 0)
        p.fillPath(Shapes::capsule(QRectF(0, 0, filled, thickness)), Palette::color(fill(level)));
}

Readable::Reading Bar::reading() const
{
    Reading r{QAccessible::ProgressBar, {}, {}, fraction(value)};
    if (level != Level::ok)
        r.level = level;
    // The nearest readable thing it stands in names it and says its figures.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (const auto* owner = dynamic_cast<const Readable*>(w)) {
            const Reading o = owner->reading();
            if (o.name.isEmpty())
                continue;
            r.name = o.name;
            QStringList said{o.name};
            for (const Painted& t : o.texts)
                said << t.text;
            r.shown = shownPercent(said, fraction(value));
            break;
        }
    return r;
}
