/*
 * Turns a text, a level and an active flag into tints, then measures and paints the capsule from
 * that model. sizeHint() and paintEvent() share the same constants, so the text fits the fixed
 * size.
 */
#include "ui/StatusPill.h"

#include "ui/Draw.h"
#include "ui/Shapes.h"
#include "ui/ThemeFont.h"

#include <QPainter>

#include <cmath>

namespace {

QFont pillFont()
{
    return ThemeFont::system(11.5, QFont::Bold);
}

constexpr double side = 9, dot = 6, gap = 6, pillHeight = 22;

} // namespace

StatusPill::Model StatusPill::build(const QString& text, Level level, bool active)
{
    // The level outranks the flag: a pill that is not ok looks the same active or not.
    if (level != Level::ok) {
        const ColorRole role = Palette::levelRole(level);
        return {text, {role}, {role}, {role, 0.14}};
    }
    if (active)
        return {text, {ColorRole::text}, {ColorRole::text}, {ColorRole::text, 0.1}};
    return {text, {ColorRole::secondary}, {ColorRole::muted}, {ColorRole::text, 0.04}};
}

StatusPill::StatusPill(QWidget* parent) : ModelView(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusPill::sizeHint() const
{
    // 18 for the sides, 6 for the dot and 6 for the gap add 30 to the text's width.
    return {int(std::ceil(2 * side + dot + gap + Draw::width(current.text, pillFont()))),
            int(pillHeight)};
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::capsule(rect()), Palette::color(current.fill));
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::color(current.dot));
    p.drawEllipse(QPointF(side + dot / 2, pillHeight / 2), dot / 2, dot / 2);
    const double x = side + dot + gap;
    // The extra 1 keeps the text's room above its measured width: a text of 40.3 gives a pill 71
    // wide and 42 of room.
    Draw::text(p, QRectF(x, 0, width() - x - side + 1, pillHeight), current.text, pillFont(),
               Palette::color(current.textTint));
}

// A warning's or a fault's pill tells its level in words: its colour alone shows it.
Readable::Reading StatusPill::reading() const
{
    Reading r{QAccessible::StaticText, current.text};
    r.level = Palette::levelOf(current.textTint.role);
    return r;
}
