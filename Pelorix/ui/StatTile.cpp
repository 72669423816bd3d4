#include "ui/StatTile.h"

#include "ui/Draw.h"
#include "ui/Icons.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QFont captionFont()
{
    return ThemeFont::system(11.5, QFont::DemiBold);
}

QFont figureFont()
{
    return ThemeFont::mono(24, QFont::Bold);
}

QFont subFont()
{
    return ThemeFont::system(11.5);
}

constexpr double padding = 14, spacing = 4, iconSize = 11, iconGap = 6, minScale = 0.6;

double captionHeight()
{
    return std::max(Draw::lineHeight(captionFont()), Icons::boxFor(iconSize));
}

} // namespace

StatTile::Model StatTile::build(const QString& title, const QString& value, const QString& sub,
                                Level level, const std::optional<QString>& icon)
{
    return {title, value, sub, Tint{Palette::levelRole(level)}, icon};
}

StatTile::StatTile(QWidget* parent) : ModelView(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StatTile::sizeHint() const
{
    const double h = 2 * padding + captionHeight() + spacing + Draw::lineHeight(figureFont()) +
                     spacing + Draw::lineHeight(subFont());
    const double w =
        2 * padding + std::max({Draw::width(current.value, figureFont()),
                                Draw::width(current.title, captionFont()) +
                                    (current.icon ? Icons::boxFor(iconSize) + iconGap : 0),
                                Draw::width(current.sub, subFont())});
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize StatTile::minimumSizeHint() const
{
    return {int(std::ceil(2 * padding + 40)), sizeHint().height()};
}

void StatTile::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const QRect& dirty : event->region())
        Surfaces::paintTile(p, rect(), 16, dirty);
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    double y = inner.top();
    const double caption = captionHeight();
    double x = inner.left();
    if (current.icon) {
        const double box = Icons::boxFor(iconSize);
        Icons::paint(p, QRectF(x, y + (caption - box) / 2, box, box), *current.icon,
                     Palette::muted());
        x += box + iconGap;
    }
    Draw::text(p, QRectF(x, y, inner.right() - x, caption), current.title, captionFont(),
               Palette::muted());
    y += caption + spacing;

    // The figure shrinks before it is cut.
    QFont figure = figureFont();
    const double natural = Draw::width(current.value, figure);
    const double lineHeight = Draw::lineHeight(figure);
    if (natural > inner.width() && natural > 0) {
        const double scale = std::max(inner.width() / natural, minScale);
        figure.setPointSizeF(figure.pointSizeF() * scale);
    }
    // Shrunk or not, the figure keeps its baseline.
    const double baseline = y + QFontMetricsF(figureFont()).ascent();
    const QFontMetricsF fm(figure);
    Draw::text(p, QRectF(inner.left(), baseline - fm.ascent(), inner.width(), fm.height()),
               current.value, figure, Palette::color(current.valueTint),
               Qt::AlignLeft | Qt::AlignTop);
    y += lineHeight + spacing;
    Draw::text(p, QRectF(inner.left(), y, inner.width(), Draw::lineHeight(subFont())), current.sub,
               subFont(), Palette::secondary());
}
