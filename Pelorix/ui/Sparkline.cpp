/*
 * Draws a short series of numbers as a thin line, either under a caption with its range or as a
 * bare small chart. Both widgets work from `current`: a scale is built from its values and least
 * span, the path maps each value into the chart rectangle through that scale, and one shared pen
 * strokes it. Fewer than two values make no line, so a waiting text stands in its place, and the
 * reading for accessibility follows the same split.
 */
#include "ui/Sparkline.h"

#include "ui/Draw.h"
#include "ui/Palette.h"
#include "ui/ThemeFont.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Widens a narrow series evenly on both sides until it spans `minSpan`, so small wobbles do not
// fill the chart: values 50 to 52 with a span of 10 get a pad of 4 and run from 46 to 56. A wider
// series gets no pad.
SparkScale::SparkScale(const QList<double>& values, double minSpan)
{
    double mn = 0, mx = 0;
    if (!values.isEmpty()) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        mn = *low;
        mx = *high;
    }
    const double pad = std::max((minSpan - (mx - mn)) / 2, 0.0);
    lo = mn - pad;
    hi = mx + pad;
    // Equal or no values with no least span would leave a zero range, and `point` divides by it.
    if (!(hi - lo > 0))
        hi = lo + 1;
}

QPointF SparkPath::point(qsizetype i, const QRectF& r) const
{
    const double step = values.size() > 1 ? r.width() / double(values.size() - 1) : 0;
    // The line keeps 2 clear above and below for its stroke and dot: in a height of 24, `hi` lands
    // 2 below the top and `lo` 22 below it.
    const double y =
        r.top() +
        (1 - (values[i] - scale.lo) / (scale.hi - scale.lo)) * std::max(r.height() - 4, 1.0) + 2;
    return {r.left() + step * double(i), y};
}

QPainterPath SparkPath::in(const QRectF& r) const
{
    QPainterPath path;
    if (values.size() < 2)
        return path;
    path.moveTo(point(0, r));
    for (qsizetype i = 1; i < values.size(); ++i)
        path.lineTo(point(i, r));
    return path;
}

namespace {

QFont labelFont()
{
    return ThemeFont::system(11.5, QFont::DemiBold);
}

QFont rangeFont()
{
    return ThemeFont::mono(11.5, QFont::Medium);
}

QFont waitingFont(double size)
{
    return ThemeFont::system(size);
}

constexpr double spacing = 5, chartHeight = 24, miniHeight = 20, minGap = 6;
// The end dot is centred on the chart's right edge; its outer half needs this much room.
constexpr double dotRoom = 2;

void stroke(QPainter& p, const QPainterPath& path)
{
    QPen pen(Palette::secondary(), 1.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, pen);
}

double headerHeight()
{
    // Caption and range share one row, so it takes the taller of their two fonts.
    return std::max(Draw::lineHeight(labelFont()), Draw::lineHeight(rangeFont()));
}

} // namespace

std::optional<QString> Sparkline::rangeText(const QList<double>& values, const QString& unit)
{
    if (values.size() < 2)
        return std::nullopt;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // Both ends are rounded to whole numbers, so 1.2 to 3.7 reads as 1–4; the unit follows the
    // second only.
    return QString::number(std::llround(*low)) + u'–' + QString::number(std::llround(*high)) + unit;
}

Sparkline::Sparkline(QWidget* parent) : ModelView(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Sparkline::sizeHint() const
{
    const double w =
        Draw::width(current.label, labelFont()) + minGap +
        Draw::width(rangeText(current.values, current.unit).value_or(QString()), rangeFont());
    return {int(std::ceil(std::max(w, 120.0))),
            int(std::ceil(headerHeight() + spacing + chartHeight))};
}

QSize Sparkline::minimumSizeHint() const
{
    return {60, sizeHint().height()};
}

void Sparkline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double header = headerHeight(), w = width();
    const std::optional<QString> range = rangeText(current.values, current.unit);
    double rangeWidth = 0;
    if (range) {
        // The range is measured first, as the caption gets what it leaves: 200 wide with a range
        // of 40 leaves 154 after the gap.
        rangeWidth = Draw::width(*range, rangeFont());
        Draw::text(p, QRectF(w - rangeWidth, 0, rangeWidth, header), *range, rangeFont(),
                   Palette::muted(), Qt::AlignRight | Qt::AlignVCenter);
    }
    Draw::text(p, QRectF(0, 0, std::max(w - rangeWidth - minGap, 0.0), header), current.label,
               labelFont(), Palette::muted());

    const QRectF chart(0, header + spacing, std::max(w - dotRoom, 0.0), chartHeight);
    if (current.values.size() < 2) {
        Draw::text(p, chart, u"история копится"_s, waitingFont(11), Palette::muted());
        return;
    }
    const SparkPath line{current.values, SparkScale(current.values, current.minSpan)};
    stroke(p, line.in(chart));
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::text());
    // The newest value is the last one, at the chart's right edge; the chart was narrowed by
    // `dotRoom` so this radius of 2 is not cut off.
    p.drawEllipse(line.point(current.values.size() - 1, chart), 2, 2);
}

MiniSpark::MiniSpark(QWidget* parent) : ModelView(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MiniSpark::sizeHint() const
{
    return {80, int(miniHeight)};
}

QSize MiniSpark::minimumSizeHint() const
{
    return {24, int(miniHeight)};
}

void MiniSpark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred vertically if the widget is made taller, and full width, since no end dot is drawn.
    const QRectF chart(0, (height() - miniHeight) / 2, width(), miniHeight);
    if (current.values.size() < 2) {
        Draw::text(p, chart, u"копится"_s, waitingFont(10.5), Palette::muted(), Qt::AlignCenter);
        return;
    }
    stroke(p, SparkPath{current.values, SparkScale(current.values, current.minSpan)}.in(chart));
}

// Named by the caption and the range it shows, or what it shows in place of the line.
Readable::Reading Sparkline::reading() const
{
    const std::optional<QString> range = rangeText(current.values, current.unit);
    return {QAccessible::Chart, current.label + u", "_s + range.value_or(u"история копится"_s)};
}

Readable::Reading MiniSpark::reading() const
{
    const QString range = Sparkline::rangeText(current.values, current.unit).value_or(u"копится"_s);
    // Neither label nor range is painted in this widget, so a reader gets them here; an empty
    // label drops its comma too.
    return {QAccessible::Chart, current.label.isEmpty() ? range : current.label + u", "_s + range};
}
