/*
 * Draws a card's header row by hand and reports the same row to a screen reader. The size hints,
 * paintEvent() and reading() share the fonts, the gaps and rowHeight(), and the last two repeat
 * the same sums for the note's place, so a change to one must be made in the other as well.
 */
#include "ui/CardTitle.h"

#include "ui/Draw.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/ThemeFont.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QFont titleFont()
{
    return ThemeFont::display(15);
}

QFont noteFont()
{
    return ThemeFont::system(12, QFont::Medium);
}

constexpr double iconSize = 14, iconGap = 10, minGap = 8, below = 16;

// The tallest of the two text lines and the icon's box, so that none of them is higher than the
// row.
double rowHeight()
{
    return std::max(
        {Draw::lineHeight(titleFont()), Draw::lineHeight(noteFont()), Icons::boxFor(iconSize)});
}

} // namespace

CardTitle::CardTitle(const QString& icon, const QString& title, const QString& trailing,
                     QWidget* parent)
    : QWidget(parent), icon(icon), heading(title), note(trailing)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CardTitle::set(const QString& i, const QString& t, const QString& n)
{
    if (i == icon && t == heading && n == note)
        return;
    // Measured before the fields change, since both hints are worked out from them.
    const QSize hint = sizeHint(), least = minimumSizeHint();
    icon = i;
    heading = t;
    note = n;
    // "работает 3 ч 12 мин" turns every minute; the same width needs no layout pass.
    if (sizeHint() != hint || minimumSizeHint() != least)
        updateGeometry();
    update();
}

void CardTitle::setTrailing(const QString& n)
{
    set(icon, heading, n);
}

QSize CardTitle::sizeHint() const
{
    const double w = Icons::boxFor(iconSize) + iconGap + Draw::width(heading, titleFont()) +
                     minGap + Draw::width(note, noteFont());
    return {int(std::ceil(w)), int(std::ceil(rowHeight() + below))};
}

QSize CardTitle::minimumSizeHint() const
{
    // The texts do not count here, only 40 beside the icon, so a long title cannot keep the card
    // from narrowing.
    return {int(std::ceil(Icons::boxFor(iconSize) + iconGap + 40)), sizeHint().height()};
}

void CardTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double row = rowHeight(), box = Icons::boxFor(iconSize);
    Icons::paint(p, QRectF(0, (row - box) / 2, box, box), icon, Palette::secondary());
    const double left = box + iconGap;
    // The title is served first: in a room of 176, a title of 120 leaves the note 176 - 120 - 8 =
    // 48. A title of 170 leaves -2, and the note is not drawn.
    const double room = std::max(width() - left, 0.0);
    const double titleWidth = std::min(Draw::width(heading, titleFont()), room);
    Draw::text(p, QRectF(left, 0, titleWidth, row), heading, titleFont(), Palette::text());
    const double noteRoom = room - titleWidth - minGap;
    if (noteRoom > 0)
        Draw::text(p, QRectF(width() - noteRoom, 0, noteRoom, row), note, noteFont(),
                   Palette::muted(), Qt::AlignRight | Qt::AlignVCenter);
}

// The note where it is drawn at the right.
Readable::Reading CardTitle::reading() const
{
    const double row = rowHeight(), left = Icons::boxFor(iconSize) + iconGap;
    const double room = std::max(width() - left, 0.0);
    // The same sums as in paintEvent(); where the note is not drawn, it is read as empty.
    const double noteRoom = room - std::min(Draw::width(heading, titleFont()), room) - minGap;
    return {QAccessible::Heading,
            heading,
            {{noteRoom > 0 ? note : QString(),
              Draw::placed(QRectF(width() - noteRoom, 0, noteRoom, row), note, noteFont(),
                           Qt::AlignRight | Qt::AlignVCenter)}}};
}
