/*
 * Lays out, paints and describes a tile of caption, figure and one line of detail. Data comes in
 * through the model, and changed() asks for a new layout when the value differs. Heights come from
 * captionHeight(), figureHeight() and heightWith(), and places() walks down the same parts, so the
 * height a layout is told matches what is drawn. Painting and reading() each call places() afresh,
 * so nothing about the geometry is stored between calls.
 */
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

// The icon's box counts even for a tile without an icon, so figures in neighbouring tiles start at
// the same height.
double captionHeight()
{
    return std::max(Draw::lineHeight(captionFont()), Icons::boxFor(iconSize));
}

Draw::Fit figureFit(const QString& value, double tileWidth)
{
    return Draw::fit(value, figureFont(), tileWidth - 2 * padding, minScale);
}

// One line keeps the full line height, so a shrunk figure stands on the same baseline as its
// neighbours' in the row; more lines take the shrunk font's.
double figureHeight(const Draw::Fit& fit)
{
    // A fit with no lines also keeps one full line of room.
    if (fit.lines.size() <= 1)
        return Draw::lineHeight(figureFont());
    return double(fit.lines.size()) * Draw::lineHeight(fit.font);
}

// The fixed parts are 2 * 14 + 2 * 4 = 36, plus a caption and a detail line. places() must add up
// the same parts in the same order, or the detail leaves the tile's padding.
double heightWith(double figure)
{
    return 2 * padding + captionHeight() + spacing + figure + spacing + Draw::lineHeight(subFont());
}

} // namespace

StatTile::Model StatTile::build(const QString& title, const QString& value, const QString& sub,
                                Level level, const std::optional<QString>& icon)
{
    // The tint keeps a role, not a finished colour: painting looks the colour up each time, and
    // reading() turns the role back into a level.
    return {title, value, sub, Tint{Palette::levelRole(level)}, icon};
}

StatTile::StatTile(QWidget* parent) : ModelView(parent)
{
    // Never lower than its lines need; higher beside a neighbour whose figure took two.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int StatTile::heightForWidth(int width) const
{
    return int(std::ceil(heightWith(figureHeight(figureFit(current.value, width)))));
}

// Only the value bears on the height: caption and detail take one line each whatever they say.
void StatTile::changed(const Model& old)
{
    // A figure of the same natural width may still break otherwise.
    if (old.value != current.value)
        updateGeometry();
}

Draw::Fit StatTile::figure() const
{
    return figureFit(current.value, width());
}

QSize StatTile::sizeHint() const
{
    // The hint assumes the figure at full size on one line; heightForWidth() answers for narrower
    // tiles, where it shrinks or wraps.
    const double h = heightWith(Draw::lineHeight(figureFont()));
    const double w =
        2 * padding + std::max({Draw::width(current.value, figureFont()),
                                Draw::width(current.title, captionFont()) +
                                    (current.icon ? Icons::boxFor(iconSize) + iconGap : 0),
                                Draw::width(current.sub, subFont())});
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize StatTile::minimumSizeHint() const
{
    // 28 of padding and 40 for content make 68 the least width.
    return {int(std::ceil(2 * padding + 40)), sizeHint().height()};
}

StatTile::Places StatTile::places() const
{
    Places at;
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    double y = inner.top();
    const double caption = captionHeight();
    double x = inner.left();
    if (current.icon) {
        const double box = Icons::boxFor(iconSize);
        // Centres the icon on the caption's row, which is never lower than the icon's box.
        at.icon = QRectF(x, y + (caption - box) / 2, box, box);
        x += box + iconGap;
    }
    at.caption = QRectF(x, y, inner.right() - x, caption);
    y += caption + spacing;
    // The figure shrinks, then wraps, before it is cut; one line keeps the figure's baseline.
    at.fit = figureFit(current.value, width());
    const QFontMetricsF fm(at.fit.font);
    if (at.fit.lines.size() == 1) {
        // The smaller font has a smaller ascent, so its line starts lower: with ascents of 24 and
        // 18, the rectangle moves down 6 and the baseline stays put.
        const double baseline = y + QFontMetricsF(figureFont()).ascent();
        at.lines << QRectF(inner.left(), baseline - fm.ascent(), inner.width(), fm.height());
    } else {
        const double line = Draw::lineHeight(at.fit.font);
        for (qsizetype i = 0; i < at.fit.lines.size(); ++i)
            at.lines << QRectF(inner.left(), y + double(i) * line, inner.width(), line);
    }
    // Steps by the reserved height, not by the last rectangle's bottom, so a shrunk single line
    // does not pull the detail up.
    y += figureHeight(at.fit) + spacing;
    at.sub = QRectF(inner.left(), y, inner.width(), Draw::lineHeight(subFont()));
    return at;
}

void StatTile::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Surfaces::paintTile(p, rect(), 16, event->rect());
    const Places at = places();
    if (current.icon)
        Icons::paint(p, at.icon, *current.icon, Palette::muted());
    Draw::text(p, at.caption, current.title, captionFont(), Palette::muted());
    const QColor ink = Palette::color(current.valueTint);
    for (qsizetype i = 0; i < at.lines.size(); ++i)
        Draw::text(p, at.lines[i], at.fit.lines[i], at.fit.font, ink, Qt::AlignLeft | Qt::AlignTop);
    Draw::text(p, at.sub, current.sub, subFont(), Palette::secondary());
}

// Named by its caption; the figure and the detail where they are drawn, the figure's level
// (its colour) in words.
Readable::Reading StatTile::reading() const
{
    const Places at = places();
    QRectF figure;
    // The union starts from a null rectangle, which QRectF leaves out, so a wrapped value is read
    // as one text with bounds around all its lines.
    for (qsizetype i = 0; i < at.lines.size(); ++i)
        figure |= Draw::placed(at.lines[i], at.fit.lines[i], at.fit.font,
                               Qt::AlignLeft | Qt::AlignTop);
    Reading r{QAccessible::Grouping,
              current.title,
              {{current.value, figure}, {current.sub, Draw::placed(at.sub, current.sub, subFont())}}};
    r.level = Palette::levelOf(current.valueTint.role);
    return r;
}
