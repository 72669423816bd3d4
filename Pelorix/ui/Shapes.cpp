#include "ui/Shapes.h"

#include <algorithm>

namespace {

// A continuous corner spans 1.528 radii along each edge. Its single cubic pulls its control
// points to 0.2716 radii before the corner, which puts the curve's midpoint where a circular
// arc's midpoint lies, 0.2929 radii in from the corner on each axis.
constexpr double reach = 1.528;
constexpr double pull = 0.2716;

} // namespace

namespace Shapes {

QPainterPath rounded(const QRectF& r, double radius)
{
    QPainterPath path;
    radius = std::max(radius, 0.0);
    const double half = std::min(r.width(), r.height()) / 2;
    if (radius <= 0) {
        path.addRect(r);
        return path;
    }
    // Too small a rectangle for the long corner: fall back to the circular one.
    if (radius * reach > half) {
        path.addRoundedRect(r, std::min(radius, half), std::min(radius, half));
        return path;
    }
    const double a = radius * reach;
    const double c = radius * pull;
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    path.moveTo(l + a, t);
    path.lineTo(rt - a, t);
    path.cubicTo(rt - c, t, rt, t + c, rt, t + a);
    path.lineTo(rt, b - a);
    path.cubicTo(rt, b - c, rt - c, b, rt - a, b);
    path.lineTo(l + a, b);
    path.cubicTo(l + c, b, l, b - c, l, b - a);
    path.lineTo(l, t + a);
    path.cubicTo(l, t + c, l + c, t, l + a, t);
    path.closeSubpath();
    return path;
}

double cornerSpan(double radius)
{
    return std::max(radius, 0.0) * reach;
}

QPainterPath capsule(const QRectF& r)
{
    QPainterPath path;
    const double radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QRectF insetForStroke(const QRectF& r, double width)
{
    const double d = width / 2;
    return r.adjusted(d, d, -d, -d);
}

} // namespace Shapes
