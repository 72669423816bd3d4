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
    // A step of the bar redraws the strip its end moves through, with a pixel for the
    // antialiased edge. The rounded end spans the bar's height; a fill shorter than that is
    // all end.
    bar.setArea([this](double from, double to) {
        const QRectF t = track();
        const double a = t.width() * std::clamp(std::min(from, to), 0.0, 1.0);
        const double b = t.width() * std::clamp(std::max(from, to), 0.0, 1.0);
        const double left = a < barHeight ? 0 : a - barHeight;
        return QRectF(t.left() + left, t.top(), b - left, t.height())
            .toAlignedRect()
            .adjusted(-1, -1, 1, 1);
    });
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

QRegion Meter::changedArea(const Model& old) const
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
    const int row = int(std::ceil(rowHeight()));
    const double figure =
        std::max(Draw::width(old.text, figureFont()), Draw::width(current.text, figureFont()));
    // A new figure beside a label that fits either way repaints the figure's place alone, with
    // a pixel for the glyphs' antialiased edges.
    if (old.label != current.label ||
        Draw::width(current.label, labelFont()) > width() - figure - minGap)
        return QRect(0, 0, width(), row);
    const int x = std::max(int(std::floor(width() - figure)) - 1, 0);
    return QRect(x, 0, width() - x, row);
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
    // Only the parts the repaint covers: a new figure, or a step of the bar, is drawn alone.
    const QRectF dirty = event->rect();
    const double figure = Draw::width(current.text, figureFont());
    const QRectF figureBox(w - figure, 0, figure, row);
    const QRectF labelBox(0, 0, std::max(w - figure - minGap, 0.0), row);
    if (figureBox.intersects(dirty))
        Draw::text(p, figureBox, current.text, figureFont(), Palette::text(),
                   Qt::AlignRight | Qt::AlignVCenter);
    if (labelBox.intersects(dirty))
        Draw::text(p, labelBox, current.label, labelFont(), Palette::secondary());

    const QRectF track = this->track();
    if (!track.intersects(dirty))
        return;
    p.fillPath(Shapes::capsule(track), Palette::tileFill());
    const double filled = track.width() * std::clamp(bar.value(), 0.0, 1.0);
    if (filled > 0)
        p.fillPath(Shapes::capsule(QRectF(track.left(), track.top(), filled, barHeight)),
                   Palette::color(current.fill));
}

// Named by its label, its figure where it stands at the right and its label at the left, its value the percent the figure
// shows; a tinted bar's level in words.
Readable::Reading Meter::reading() const
{
    const double figure = Draw::width(current.text, figureFont());
    const double label = std::max(width() - figure - minGap, 0.0);
    Reading r{QAccessible::ProgressBar,
              current.label,
              {{current.text, QRectF(width() - figure, 0, figure, rowHeight())},
               {current.label, QRectF(0, 0, std::min(label, Draw::width(current.label, labelFont())),
                                      rowHeight())}},
              current.fraction};
    if (current.tinted)
        r.level = current.level;
    r.shown = shownPercent({current.text}, current.fraction);
    return r;
}
