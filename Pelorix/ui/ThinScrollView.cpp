#include "ui/ThinScrollView.h"

#include "platform/ReduceMotion.h"
#include "ui/Readable.h"
#include "ui/Shapes.h"
#include "ui/Surfaces.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>

namespace {

constexpr double idleMs = 900;
// Room kept above and below a control scrolled into view, so its focus ring shows whole.
constexpr int revealMargin = 12;
constexpr double ringRadius = 12;
constexpr double padding = 10;

struct Heights {
    int least = 0;
    int natural = 0;
    bool fills = false;
};

Heights heightsOf(const QWidget* content, int width)
{
    const QWidgetItem item(const_cast<QWidget*>(content));
    if (item.isEmpty())
        return {};
    if (item.hasHeightForWidth())
        return {item.minimumHeightForWidth(width), item.heightForWidth(width),
                bool(item.expandingDirections() & Qt::Vertical)};
    return {item.minimumSize().height(), item.sizeHint().height(),
            bool(item.expandingDirections() & Qt::Vertical)};
}

} // namespace

// The widest thumb with its inset and its antialiased edge fits in this many pixels.
constexpr int overlayColumn = 12;

// Paints the thumb over the scroll area's trailing column; the pointer and a reader pass by it.
class ThinScrollView::Overlay : public QWidget, public Readable {
public:
    explicit Overlay(ThinScrollView* view) : QWidget(view), view(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    Reading reading() const override { return {QAccessible::NoRole}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const std::optional<Thumb> t = view->currentThumb();
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(width() - t->trailingInset - t->width, t->y, t->width, t->length);
        QColor white(Qt::white);
        white.setAlphaF(float(t->opacity));
        p.fillPath(Shapes::capsule(r), white);
    }

private:
    ThinScrollView* view;
};

// The focus ring of a view that is itself the stop, over its content while it shows; no node
// of its own (the stop is read).
class ThinScrollView::Ring : public QWidget, public Readable {
public:
    explicit Ring(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

    Reading reading() const override { return {QAccessible::NoRole}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Surfaces::paintFocusRing(p, rect(), ringRadius);
    }
};

std::optional<ThinScrollView::Thumb> ThinScrollView::thumb(double viewport, double content,
                                                           double offset, double active)
{
    if (!(content > viewport + 1) || !(viewport > 0))
        return std::nullopt;
    const double track = std::max(viewport - 8, 1.0);
    const double length = std::max(track * viewport / content, 28.0);
    const double range = std::max(content - viewport, 1.0);
    const double progress = std::clamp(offset / range, 0.0, 1.0);
    Thumb t;
    t.length = length;
    // A thumb longer than its track stays at the top instead of sliding out of it.
    t.y = 4 + std::max(track - length, 0.0) * progress;
    t.width = 3 + 2 * active;
    t.trailingInset = 4 - active;
    t.opacity = 0.14 + 0.2 * active;
    return t;
}

// The ease-out curve of 0.18 s: control points (0, 0) and (0.58, 1).
std::optional<Animation> ThinScrollView::thumbAnimation()
{
    if (ReduceMotion::enabled())
        return std::nullopt;
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
    return Animation{180, easeOut};
}

bool ThinScrollView::moved(double previous, double next)
{
    return std::abs(next - previous) > 0.5;
}

int ThinScrollView::fittedHeight(const QWidget* content, int width, int room)
{
    const Heights h = heightsOf(content, width);
    if (room < h.least)
        return std::max(h.natural, h.least);
    return h.fills ? room : std::min(room, std::max(h.natural, h.least));
}

ThinScrollView::ThinScrollView(const ViewEnv& env, QWidget* parent)
    : QWidget(parent), snapshot(env.snapshot), holder(new QWidget), stack(new QVBoxLayout(holder)),
      active(this)
{
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (snapshot) {
        outer->addWidget(holder);
        return;
    }
    scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's height is ours to choose (place()); the scroll area's own choice would
    // squeeze it down to its least height.
    scroller->setWidgetResizable(false);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setWidget(holder);
    // The page and its cards are read and scrolled through their controls; the area itself
    // would be a stop that shows nothing.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->installEventFilter(this);
    ring = new Ring(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // From the keyboard only: a click lands on what is already in view.
        // After the scroll area's own move for Tab, which would centre a tall control.
        if (now && holder->isAncestorOf(now) && QGuiApplication::mouseButtons() == Qt::NoButton)
            QMetaObject::invokeMethod(
                this,
                [this, control = QPointer<QWidget>(now)] {
                    if (control && control->hasFocus() && holder->isAncestorOf(control))
                        reveal(control);
                },
                Qt::QueuedConnection);
    });
    // The scroll area fills its content with the window colour; the card shows through here.
    holder->setAutoFillBackground(false);
    // The content stands from the top: a list that grows or shrinks at its end repaints the
    // room it takes or leaves, not the rows above it.
    holder->setAttribute(Qt::WA_StaticContents);
    outer->addWidget(scroller);
    overlay = new Overlay(this);
    overlay->raise();
    holder->installEventFilter(this);
    scroller->viewport()->installEventFilter(this);
    connect(scroller->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int v) { offsetChanged(v); });
    idle.setSingleShot(true);
    idle.setInterval(int(idleMs));
    connect(&idle, &QTimer::timeout, this, [this] {
        isScrolling = false;
        setActive();
    });
    active.setOnStep([this] { repaintThumb(); });
}

void ThinScrollView::setContent(QWidget* content)
{
    if (inner)
        inner->deleteLater();
    inner = content;
    stack->insertWidget(0, content);
    place();
    tellSize();
}

std::optional<ThinScrollView::Thumb> ThinScrollView::currentThumb() const
{
    if (!scroller)
        return std::nullopt;
    return thumb(scroller->viewport()->height(), holder->height(), offset, active.value());
}

void ThinScrollView::offsetChanged(double next)
{
    const double previous = offset;
    offset = next;
    if (moved(previous, next))
        noteMovement();
    repaintThumb();
}

// Only where the thumb was and where it is: the list under it stays as it is.
void ThinScrollView::repaintThumb()
{
    const std::optional<Thumb> now = currentThumb();
    if (now == drawnThumb)
        return;
    const auto area = [this](const std::optional<Thumb>& t) {
        if (!t)
            return QRect();
        const QRectF r(overlay->width() - t->trailingInset - t->width, t->y, t->width, t->length);
        return r.toAlignedRect().adjusted(-1, -1, 1, 1); // the antialiased edge
    };
    overlay->update(area(drawnThumb).united(area(now)));
    drawnThumb = now;
}

// The card around this view learns a new size, and only a new one.
void ThinScrollView::tellSize()
{
    const QSize hint = sizeHint(), least = minimumSizeHint();
    if (hint == toldHint && least == toldLeast)
        return;
    toldHint = hint;
    toldLeast = least;
    updateGeometry();
}

void ThinScrollView::noteMovement()
{
    if (!isScrolling) {
        isScrolling = true;
        setActive();
    }
    // Restarting cancels the pending end: one timer at most.
    idle.start();
}

void ThinScrollView::setActive()
{
    active.animateTo(isHovering || isScrolling ? 1 : 0, thumbAnimation());
}

void ThinScrollView::enterEvent(QEnterEvent* event)
{
    isHovering = true;
    setActive();
    QWidget::enterEvent(event);
}

void ThinScrollView::leaveEvent(QEvent* event)
{
    isHovering = false;
    setActive();
    QWidget::leaveEvent(event);
}

void ThinScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
    // Content that wraps is as tall as its width makes it.
    if (event->oldSize().width() != width())
        tellSize();
}

void ThinScrollView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    place();
}

// All of the control, or where it is taller than the view its top, with its title and the top
// of its ring (the scroll area's own choice would show its middle).
void ThinScrollView::reveal(QWidget* control)
{
    const QRect at(control->mapTo(holder, QPoint()), control->size());
    const int room = scroller->viewport()->height();
    if (at.height() + 2 * revealMargin <= room) {
        scroller->ensureWidgetVisible(control, 0, revealMargin);
        return;
    }
    QScrollBar* bar = scroller->verticalScrollBar();
    const int top = std::max(at.top() - revealMargin, 0);
    if (top < bar->value() || top > bar->value() + room - 2 * revealMargin)
        bar->setValue(top);
}

bool ThinScrollView::scrollByKey(const QKeyEvent& key)
{
    if (!scroller || (key.modifiers() & ~Qt::KeypadModifier))
        return false;
    QScrollBar* bar = scroller->verticalScrollBar();
    bool forward = true;
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (key.key()) {
    case Qt::Key_Up:
        forward = false;
        [[fallthrough]];
    case Qt::Key_Down:
        action = forward ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_PageUp:
        forward = false;
        [[fallthrough]];
    case Qt::Key_PageDown:
        action = forward ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub;
        break;
    case Qt::Key_Home:
        forward = false;
        action = QAbstractSlider::SliderToMinimum;
        break;
    case Qt::Key_End:
        action = QAbstractSlider::SliderToMaximum;
        break;
    default:
        return false;
    }
    // A key the control with the focus left: scrolling on would carry the focus out of sight.
    if (QWidget* focus = QApplication::focusWidget();
        focus && focus != scroller && holder->isAncestorOf(focus)) {
        reveal(focus);
        return false;
    }
    if (forward ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum())
        return false;
    bar->triggerAction(action);
    return true;
}

bool ThinScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // A key no control inside took: this view scrolls, or it passes on to the one around it
    // (the scroll area's own handling would take it even at the end, and with the focus
    // inside).
    if (scroller && watched == scroller &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut || event->type() == QEvent::Paint))
        showRing();
    if (scroller && watched == scroller && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (scrollByKey(*key))
            key->accept();
        else
            key->ignore();
        return true;
    }
    const bool viewport = scroller && watched == scroller->viewport();
    switch (event->type()) {
    case QEvent::Resize:
        if (viewport)
            place();
        else if (watched == holder)
            refresh();
        break;
    case QEvent::LayoutRequest:
        // The content asks for another size: it is placed again, and the card around this
        // view learns the new size.
        if (viewport || watched == holder) {
            place();
            tellSize();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The content across the visible width, at its fitted height.
void ThinScrollView::place()
{
    if (!scroller || placing)
        return;
    placing = true;
    const QWidget* viewport = scroller->viewport();
    const QSize size(viewport->width(),
                     fittedHeight(holder, viewport->width(), viewport->height()));
    if (holder->size() != size)
        holder->resize(size);
    placing = false;
    refresh();
}

// The trailing padding comes and goes with the thumb.
void ThinScrollView::refresh()
{
    if (!scroller)
        return;
    // The overlay covers the thumb's column alone: a repaint of the list under it elsewhere
    // then has no overlay to paint over it.
    QRect column = scroller->geometry();
    column.setLeft(std::max(column.left(), column.right() + 1 - overlayColumn));
    if (overlay->geometry() != column)
        overlay->setGeometry(column);
    const bool shown =
        thumb(scroller->viewport()->height(), holder->height(), offset, 0).has_value();
    if (shown != padded) {
        padded = shown;
        stack->setContentsMargins(0, 0, shown ? int(padding) : 0, 0);
    }
    repaintThumb();
    followStop();
}

// A view whose content runs past it and holds nothing the keyboard reaches is a stop itself,
// named after its card (or, for a column, the cards in it), so the keys can scroll it.
void ThinScrollView::followStop()
{
    bool stop = scroller->verticalScrollBar()->maximum() > 0;
    for (const QWidget* w : holder->findChildren<QWidget*>())
        if (stop && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(holder))
            stop = false;
    const Qt::FocusPolicy policy = stop ? Qt::TabFocus : Qt::NoFocus;
    if (scroller->focusPolicy() != policy) {
        scroller->setFocusPolicy(policy);
        if (!stop && scroller->hasFocus())
            scroller->clearFocus();
    }
    if (const QString name = stop ? Readable::spoken(cardName()) : QString();
        stop && name != scroller->accessibleName())
        scroller->setAccessibleName(name);
    showRing();
}

QString ThinScrollView::cardName() const
{
    // A card's name as a reader hears it: its title.
    const auto titleOf = [](const QWidget* card) {
        return static_cast<const Card*>(card)->reading().name;
    };
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (dynamic_cast<const Card*>(w))
            return titleOf(w);
    QStringList inside;
    for (const QWidget* w : holder->findChildren<QWidget*>())
        if (dynamic_cast<const Card*>(w) && w->isVisibleTo(holder))
            if (const QString title = titleOf(w); !title.isEmpty() && !inside.contains(title))
                inside << title;
    // The first few say where it is; a long list of them would only be noise.
    return inside.mid(0, 3).join(QStringLiteral(", "));
}

void ThinScrollView::showRing()
{
    if (!ring)
        return;
    // Only a change repaints it: each repaint of the ring repaints the area under it, whose
    // paint comes back here.
    const bool shown = Surfaces::focusShown(scroller);
    if (shown && ring->geometry() != scroller->geometry())
        ring->setGeometry(scroller->geometry());
    if (shown != ring->isVisible()) {
        ring->setVisible(shown);
        ring->raise();
    }
}

QSize ThinScrollView::sizeHint() const
{
    const int w = width() > 0 ? width() : holder->sizeHint().width();
    return {holder->sizeHint().width(), heightsOf(holder, w).natural};
}

QSize ThinScrollView::minimumSizeHint() const
{
    if (snapshot)
        return holder->minimumSizeHint();
    return {holder->minimumSizeHint().width(), 0};
}
