#include "ui/InnerScroll.h"

#include "ui/ThinScrollView.h"

#include <QEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWidgetItem>

#include <algorithm>

InnerScroll::InnerScroll(const ViewEnv& env, QWidget* content, QWidget* parent)
    : QWidget(parent), inner(content)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    if (env.snapshot) {
        content->setParent(this);
        placeSnapshot();
        return;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll = new ThinScrollView(env);
    scroll->setContent(content);
    layout->addWidget(scroll);
}

InnerScroll* InnerScroll::column(const ViewEnv& env, QWidget* content)
{
    auto* column = new InnerScroll(env, content);
    column->least = 0;
    return column;
}

int InnerScroll::naturalHeight() const
{
    if (scroll)
        return scroll->sizeHint().height();
    const QWidgetItem item(inner);
    if (item.isEmpty())
        return 0;
    return item.hasHeightForWidth() ? item.heightForWidth(width()) : item.sizeHint().height();
}

QSize InnerScroll::sizeHint() const
{
    return {inner->sizeHint().width(), naturalHeight()};
}

QSize InnerScroll::minimumSizeHint() const
{
    return {inner->minimumSizeHint().width(), std::min(naturalHeight(), least)};
}

void InnerScroll::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (scroll)
        return;
    placeSnapshot();
    // Content that wraps is as tall as its width makes it.
    if (event->oldSize().width() != width() && QWidgetItem(inner).hasHeightForWidth())
        updateGeometry();
}

// A change of the content's size asks the parent to lay out again.
bool InnerScroll::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && !scroll) {
        placeSnapshot();
        updateGeometry();
    }
    return QWidget::event(event);
}

// The content at the top at the height it would have live; the frame cuts off what does not
// fit.
void InnerScroll::placeSnapshot()
{
    inner->setGeometry(0, 0, width(), ThinScrollView::fittedHeight(inner, width(), height()));
}
