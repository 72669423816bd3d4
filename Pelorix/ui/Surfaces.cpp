#include "ui/Surfaces.h"

#include "ui/Effects.h"
#include "ui/Palette.h"
#include "ui/Shapes.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool graphite()
{
    return ThemeState::shared().isGraphite();
}

// An elliptical glow over `rect`: full `color` at `centre` (a unit point), clear at `reach` of
// the ellipse that spans the rectangle.
void glow(QPainter& p, const QRectF& rect, QPointF centre, const QColor& color, double reach)
{
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    if (rx <= 0 || ry <= 0)
        return;
    const QPointF c(rect.left() + centre.x() * rect.width(),
                    rect.top() + centre.y() * rect.height());
    const double radius = rx * reach;
    QRadialGradient g(QPointF(0, 0), radius);
    g.setColorAt(0, color);
    g.setColorAt(1, Palette::withOpacity(color, 0));
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    // A circle in coordinates squeezed to the rectangle's proportions is the ellipse.
    p.translate(c);
    p.scale(1, ry / rx);
    p.fillRect(QRectF(-radius, -radius, 2 * radius, 2 * radius), g);
    p.restore();
}

QVBoxLayout* paddedColumn(QWidget* owner, double padding)
{
    auto* layout = new QVBoxLayout(owner);
    const int m = int(std::lround(padding));
    layout->setContentsMargins(m, m, m, m);
    layout->setSpacing(0);
    return layout;
}

} // namespace

namespace Surfaces {

void paintPage(QPainter& p, const QRectF& rect, QPointF glowCenter)
{
    if (!graphite()) {
        p.fillRect(rect, Palette::page());
        return;
    }
    QLinearGradient base(rect.topLeft(), rect.bottomLeft());
    base.setColorAt(0, GraphiteColor::page());
    base.setColorAt(1, GraphiteColor::pageBottom());
    p.fillRect(rect, base);
    glow(p, rect, glowCenter, Palette::withOpacity(GraphiteColor::wine(), 0.13), 0.62);
    glow(p, rect, {0, 0}, Palette::withOpacity(GraphiteColor::wineBright(), 0.07), 0.5);
}

double cardRadius()
{
    return graphite() ? 18 : 22;
}

void paintCard(QPainter& p, const QRectF& rect)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = cardRadius();
    const QPainterPath shape = Shapes::rounded(rect, radius);
    const QPainterPath edge = Shapes::rounded(Shapes::insetForStroke(rect), radius - 0.5);
    if (!graphite()) {
        p.fillPath(shape, Palette::cardFill());
        p.strokePath(edge, QPen(Palette::hairline(), 1));
        p.restore();
        return;
    }
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, GraphiteColor::raised());
    fill.setColorAt(1, GraphiteColor::card());
    p.fillPath(shape, fill);
    p.strokePath(edge, QPen(GraphiteColor::hairline(), 1));
    // A highlight along the top edge, fading out towards both ends.
    const QRectF line(rect.left() + radius, rect.top(), rect.width() - 2 * radius, 1);
    if (line.width() > 0) {
        QLinearGradient light(line.topLeft(), line.topRight());
        light.setColorAt(0, QColor(255, 255, 255, 0));
        light.setColorAt(0.5, Palette::withOpacity(Qt::white, 0.075));
        light.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(line, light);
    }
    p.restore();
}

void paintTile(QPainter& p, const QRectF& rect, double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::rounded(rect, radius),
               graphite() ? GraphiteColor::tile() : Palette::tileFill());
    if (graphite())
        p.strokePath(Shapes::rounded(Shapes::insetForStroke(rect), radius - 0.5),
                     QPen(GraphiteColor::hairline(), 1));
    p.restore();
}

void paintHoverOutline(QPainter& p, const QRectF& rect, double radius, double amount)
{
    if (!graphite() || amount <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(Shapes::rounded(Shapes::insetForStroke(rect), std::max(radius - 0.5, 0.0)),
                 QPen(Palette::withOpacity(GraphiteColor::hoverLine(), amount), 1));
    p.restore();
}

} // namespace Surfaces

namespace PillShape {

QPainterPath path(const QRectF& rect, bool graphite, double inset)
{
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    return graphite ? Shapes::rounded(r, std::max(12 - inset, 0.0)) : Shapes::capsule(r);
}

} // namespace PillShape

ThemePageBackground::ThemePageBackground(QWidget* parent, QPointF glowCenter)
    : QWidget(parent), glowCenter(glowCenter)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ThemePageBackground::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Surfaces::paintPage(p, rect(), glowCenter);
}

Card::Card(bool fill, double padding, QWidget* parent)
    : QWidget(parent), content(paddedColumn(this, padding)), fill(fill)
{
    setSizePolicy(QSizePolicy::Expanding, fill ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    Effects::castShadow(this, [](Effects::ShadowStyle& s) {
        if (!graphite())
            return false;
        s = {Palette::withOpacity(Qt::black, 0.42), 23, {0, 20}, Surfaces::cardRadius()};
        return true;
    });
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Surfaces::paintCard(p, rect());
}

Tile::Tile(double radius, double padding, QWidget* parent)
    : QWidget(parent), content(paddedColumn(this, padding)), radius(radius)
{
}

void Tile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Surfaces::paintTile(p, rect(), radius);
}

namespace {
const QString demoText = u"Демо-данные"_s;
QFont demoFont()
{
    return ThemeFont::system(11, QFont::Bold);
}
} // namespace

DemoTag::DemoTag(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DemoTag::sizeHint() const
{
    return {int(std::ceil(QFontMetricsF(demoFont()).horizontalAdvance(demoText) + 16)), 20};
}

void DemoTag::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(PillShape::path(Shapes::insetForStroke(rect()), graphite()),
                 QPen(Palette::hairline(), 1));
    p.setFont(demoFont());
    p.setPen(Palette::secondary());
    p.drawText(rect(), Qt::AlignCenter, demoText);
}
