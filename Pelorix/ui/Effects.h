#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;
class QWidget;

// Effects QPainter lacks: blurred shadows, brightness, and drawing a piece at a scale and an
// opacity as one layer.
namespace Effects {

// A blurred shadow of a rounded rectangle (Shapes::rounded), `blur` the shadow radius of the
// designs. Cached by size, so repaints cost one image draw.
void shadow(QPainter& p, const QRectF& rect, double cornerRadius, const QColor& color, double blur,
            QPointF offset);
// The blurred coverage of that rounded rectangle, `size` points at `dpr` pixels a point, with the
// blur's margin round it: what a shadow tints.
QImage shadowMask(const QSizeF& size, double cornerRadius, double blur, double dpr);
// The rectangle a shadow can reach.
QRectF shadowBounds(const QRectF& rect, double blur, QPointF offset);
// Blurs an Alpha8 image in place, nearly as a gaussian: three running means of 2 * radius + 1
// pixels along the rows and down the columns in turn, each rounded down, pixels outside clear.
void blurAlpha(QImage& image, int radius);

// Adds `amount` (-1...1) to the red, green and blue of every covered pixel, as a brightness
// filter does; transparent pixels stay transparent.
void brighten(QImage& image, double amount);

// Draws `draw` into a layer over `bounds`, then puts the layer on `p` scaled about the centre of
// `bounds`, brightened and at `opacity`. Draws straight through when all three are neutral.
void layered(QPainter& p, const QRectF& bounds, double scale, double brightness, double opacity,
             const std::function<void(QPainter&)>& draw);

// Paints a drop shadow for `target` on its parent, under it (a widget cannot paint outside
// itself). `style` is asked on every paint; returning false draws no shadow. One host per
// parent paints all its children's shadows after the parent's own painting.
//
// A wrapper that `through` names (a column's scroll, which cuts what it holds at the column's
// edges) is painted past: the shadow goes on the parent of the outermost such wrapper, climbing
// no higher than an ancestor `stop` names. There it shows beside the wrapper, and above or
// below it only where the target's own edge shows inside it, so a card cut off by a scroll
// keeps its shadow to the cut.
struct ShadowStyle {
    QColor color;
    double blur = 0;
    QPointF offset;
    double cornerRadius = 0;
};
void castShadow(QWidget* target, std::function<bool(ShadowStyle&)> style,
                std::function<bool(const QWidget*)> through = {},
                std::function<bool(const QWidget*)> stop = {});

} // namespace Effects
