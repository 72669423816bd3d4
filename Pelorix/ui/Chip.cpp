/*
 * Paints a short label on a capsule, with its three colours derived from one optional role. set()
 * changes label and role together, then asks for both layout and repaint, as the width follows the
 * text.
 */
#include "ui/Chip.h"

#include "ui/Draw.h"
#include "ui/Shapes.h"
#include "ui/ThemeFont.h"

#include <QPainter>

#include <cmath>

namespace {

QFont chipFont()
{
    return ThemeFont::system(11, QFont::DemiBold);
}

} // namespace

Chip::Chip(const QString& text, std::optional<ColorRole> tint, QWidget* parent)
    : QWidget(parent), label(text), tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::set(const QString& text, std::optional<ColorRole> t)
{
    if (text == label && t == tint)
        return;
    label = text;
    tint = t;
    updateGeometry();
    update();
}

Chip::Colours Chip::colours(std::optional<ColorRole> tint)
{
    // Without a tint the label takes the secondary role, but fill and border take the text role,
    // at 0.08 and 0.14.
    const ColorRole base = tint.value_or(ColorRole::text);
    return {Tint{tint.value_or(ColorRole::secondary)}, Tint{base, 0.08}, Tint{base, 0.14}};
}

QSize Chip::sizeHint() const
{
    // 8 of space at each side: a label 41.3 wide gives 57.3, rounded up to 58.
    return {int(std::ceil(Draw::width(label, chipFont()) + 16)), 20};
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Colours c = colours(tint);
    p.fillPath(Shapes::capsule(rect()), Palette::color(c.fill));
    p.strokePath(Shapes::capsule(Shapes::insetForStroke(rect())),
                 QPen(Palette::color(c.border), 1));
    Draw::text(p, rect(), label, chipFont(), Palette::color(c.text), Qt::AlignCenter);
}

Readable::Reading Chip::reading() const
{
    return {QAccessible::StaticText, label};
}
