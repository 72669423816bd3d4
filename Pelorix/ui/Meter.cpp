#include "ui/Meter.h"

#include "ui/Draw.h"
#include "ui/Shapes.h"
#include "ui/ThemeFont.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QFont labelFont()
{
    return ThemeFont::system(13, QFont::DemiBold);
}

QFont figureFont()
{
    return ThemeFont::mono(13, QFont::Medium);
}

constexpr double rowGap = 6, barHeight = 8, below = 12, minGap = 8;

double rowHeight()
{
    return std::max(Draw::lineHeight(labelFont()), Draw::lineHeight(figureFont()));
}

} // namespace

Meter::Model Meter::build(const QString& label, double value, const QString& text, double warnAt,
                          std::optional<Level> level)
{
    Model m;
    m.label = label;
    m.text = text;
    m.fraction = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    m.level = level.value_or(value >= warnAt ? Level::bad : Level::ok);
    m.tinted = m.level != Level::ok;
    m.fill = m.tinted ? Tint{Palette::levelRole(m.level)} : Tint{ColorRole::text, 0.85};
    return m;
}

Meter::Meter(QWidget* parent) : ModelView(parent), bar(this)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A step of the bar redraws the bar alone, with a pixel for its antialiased edge.
    bar.setArea([this] { return track().toAlignedRect().adjusted(-1, -1, 1, 1); });
    bar.setPixels([this] { return width() * devicePixelRatioF(); });
}

QRectF Meter::track() const
{
    return {0, rowHeight() + rowGap, double(width()), barHeight};
}

void Meter::changed(const Model&)
{
    // A move of less than a pixel looks the same at once, without the frames.
    const double pixels = std::abs(current.fraction - bar.value()) * width() * devicePixelRatioF();
    bar.animateTo(current.fraction, pixels < 1 ? std::nullopt : themeAnimation());
}

QRect Meter::changedArea(const Model& old) const
{
    // New texts repaint their row; the bar repaints itself as it moves.
    Model rest = old;
    rest.label = current.label;
    rest.text = current.text;
    rest.fraction = current.fraction;
    if (!(rest == current))
        return rect();
    if (old.label == current.label && old.text == current.text)
        return {};
    return {0, 0, width(), int(std::ceil(rowHeight()))};
}

QSize Meter::sizeHint() const
{
    const double w =
        Draw::width(current.label, labelFont()) + minGap + Draw::width(current.text, figureFont());
    return {int(std::ceil(w)), int(std::ceil(rowHeight() + rowGap + barHeight + below))};
}

QSize Meter::minimumSizeHint() const
{
    // The figure keeps its width; the label gives way.
    const double w =
        Draw::width(u"…"_s, labelFont()) + minGap + Draw::width(current.text, figureFont());
    return {int(std::ceil(w)), sizeHint().height()};
}

void Meter::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), row = rowHeight();
    if (event->rect().top() < row) {
        const double figure = Draw::width(current.text, figureFont());
        Draw::text(p, QRectF(w - figure, 0, figure, row), current.text, figureFont(),
                   Palette::text(), Qt::AlignRight | Qt::AlignVCenter);
        Draw::text(p, QRectF(0, 0, std::max(w - figure - minGap, 0.0), row), current.label,
                   labelFont(), Palette::secondary());
    }

    const QRectF track = this->track();
    p.fillPath(Shapes::capsule(track), Palette::tileFill());
    const double filled = track.width() * std::clamp(bar.value(), 0.0, 1.0);
    if (filled > 0)
        p.fillPath(Shapes::capsule(QRectF(track.left(), track.top(), filled, barHeight)),
                   Palette::color(current.fill));
}
