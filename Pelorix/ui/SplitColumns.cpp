#include "ui/SplitColumns.h"

#include "ui/InnerScroll.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

int SplitColumns::leftWidth(double ratio, int width)
{
    return std::max(int(std::floor(ratio * double(width - gap))), 0);
}

namespace {

// A nested split scrolls in its own columns.
QWidget* scrolling(QWidget* column, const ViewEnv& env)
{
    if (dynamic_cast<SplitColumns*>(column) || dynamic_cast<InnerScroll*>(column))
        return column;
    return InnerScroll::column(env, column);
}

} // namespace

SplitColumns::SplitColumns(double ratio, QWidget* left, QWidget* right, const ViewEnv& env,
                           QWidget* parent)
    : QWidget(parent),
      ratio(ratio), given{left, right}, columns{scrolling(left, env), scrolling(right, env)}
{
    for (QWidget* column : columns)
        column->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SplitColumns::setRatio(double r)
{
    if (r == ratio)
        return;
    ratio = r;
    place();
}

QSize SplitColumns::sizeHint() const
{
    const QSize l = columns[0]->sizeHint(), r = columns[1]->sizeHint();
    return {l.width() + gap + r.width(), std::max(l.height(), r.height())};
}

QSize SplitColumns::minimumSizeHint() const
{
    const QSize l = columns[0]->minimumSizeHint(), r = columns[1]->minimumSizeHint();
    // Wide enough that each column gets its minimum at this ratio.
    const double forLeft = ratio > 0 ? l.width() / ratio : 0;
    const double forRight = ratio < 1 ? r.width() / (1 - ratio) : 0;
    return {int(std::ceil(std::max(forLeft, forRight))) + gap + 1,
            std::max(l.height(), r.height())};
}

void SplitColumns::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// A column asking for a new size places both again, and the page learns the new size.
bool SplitColumns::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        place();
        const QSize hint = sizeHint(), least = minimumSizeHint();
        if (hint != toldHint || least != toldLeast) {
            toldHint = hint;
            toldLeast = least;
            updateGeometry();
        }
    }
    return QWidget::event(event);
}

// Both scrolls take the whole height; their content keeps its own when it does not reach for
// it.
void SplitColumns::place()
{
    const int w = width(), h = height();
    const int l = leftWidth(ratio, w);
    columns[0]->setGeometry(0, 0, l, h);
    columns[1]->setGeometry(l + gap, 0, std::max(w - l - gap, 0), h);
}
