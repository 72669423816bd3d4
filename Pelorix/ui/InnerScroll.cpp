#include "ui/InnerScroll.h"

#include "ui/ThinScrollView.h"

#include <QEvent>
#include <QVBoxLayout>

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

QSize InnerScroll::sizeHint() const
{
    return inner->sizeHint();
}

QSize InnerScroll::minimumSizeHint() const
{
    return {inner->minimumSizeHint().width(), 0};
}

void InnerScroll::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!scroll)
        placeSnapshot();
}

// A change of the content's size asks the parent to lay out again.
bool InnerScroll::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && !scroll)
        placeSnapshot();
    return QWidget::event(event);
}

// The content at the top at its own height; the frame cuts off what does not fit.
void InnerScroll::placeSnapshot()
{
    const int w = width();
    int h = inner->hasHeightForWidth() ? inner->heightForWidth(w) : inner->sizeHint().height();
    if (inner->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)
        h = std::max(h, height());
    inner->setGeometry(0, 0, w, h);
}
