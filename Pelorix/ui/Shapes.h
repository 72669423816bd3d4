#pragma once

#include <QPainterPath>
#include <QRectF>

// The outlines every surface is made of.
//
// `rounded` is the continuous ("squircle") corner: the curve starts further from the corner
// than a circular arc of the same radius and bends in gently, so large cards do not look
// stamped out. Strokes drawn "inside the edge" use `insetForStroke` first.
//
//     p.fillPath(Shapes::rounded(r, 18), fill);
//     p.strokePath(Shapes::rounded(Shapes::insetForStroke(r, 1), 17.5), QPen(line, 1));
namespace Shapes {

QPainterPath rounded(const QRectF& rect, double radius);
// How far along each edge a corner of `rounded` reaches from the rectangle's corner.
double cornerSpan(double radius);
// Ends are half circles: the radius is half the shorter side.
QPainterPath capsule(const QRectF& rect);
// The rectangle a line of `width` is centred on so that it lies inside `rect`.
QRectF insetForStroke(const QRectF& rect, double width = 1);

} // namespace Shapes
