#include "ui/SplitColumns.h"

#include <QEvent>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>

int SplitColumns::leftWidth(double ratio, int width)
{
    return std::max(int(std::floor(ratio * double(width - gap))), 0);
}

SplitColumns::SplitColumns(double ratio, QWidget* left, QWidget* right, QWidget* parent)
    : QWidget(parent), ratio(ratio), columns{left, right}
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

// A column asking for a new size places both again.
bool SplitColumns::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void SplitColumns::place()
{
    const int w = width(), h = height();
    const int l = leftWidth(ratio, w);
    const int r = std::max(w - l - gap, 0);
    auto put = [h](QWidget* column, int x, int width) {
        int height = h;
        // Content that does not reach for the height keeps its own, at the top.
        if (!(QWidgetItem(column).expandingDirections() & Qt::Vertical)) {
            const int own = column->hasHeightForWidth() ? column->heightForWidth(width)
                                                        : column->sizeHint().height();
            height = std::clamp(own, std::min(column->minimumSizeHint().height(), h), h);
        }
        column->setGeometry(x, 0, width, height);
    };
    put(columns[0], 0, l);
    put(columns[1], l + gap, r);
}
