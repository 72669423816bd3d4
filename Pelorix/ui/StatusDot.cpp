/*
 * Shows a level as a small dot; the widget paints through the same static paint() that
 * self-painting rows call, so both look alike.
 */
#include "ui/StatusDot.h"

#include "ui/Palette.h"

#include <QPainter>

StatusDot::StatusDot(Level level, QWidget* parent) : QWidget(parent), shown(level)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusDot::setLevel(Level level)
{
    if (level == shown)
        return;
    shown = level;
    update();
}

void StatusDot::paint(QPainter& p, QPointF centre, Level level)
{
    // Gives the caller's painter back with its own pen, brush and hints.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (level == Level::ok) {
        p.setBrush(Palette::withOpacity(Palette::text(), 0.5));
    } else {
        p.setBrush(Palette::withOpacity(Palette::level(level), 0.2));
        // The halo goes first, so the solid dot lies over it.
        p.drawEllipse(centre, reach, reach);
        p.setBrush(Palette::level(level));
    }
    p.drawEllipse(centre, 4, 4);
    p.restore();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()).center(), shown);
}

Readable::Reading StatusDot::reading() const
{
    return {QAccessible::NoRole};
}
