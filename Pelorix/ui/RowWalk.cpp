#include "ui/RowWalk.h"

#include "ui/Readable.h"
#include "ui/Surfaces.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

// The ring of the focused row, on the card around the list: so it may reach past the row's
// edges into the card's padding, cut where a scroll view cuts the row.
class RowWalk::Mark : public QWidget {
public:
    explicit Mark(QWidget* host) : QWidget(host)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        Readable::hideFromReaders(this);
        hide();
    }
    void setRing(const QRectF& at, double corner)
    {
        if (at == ring && corner == radius)
            return;
        ring = at;
        radius = corner;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Surfaces::paintFocusRing(p, ring, radius);
    }

private:
    QRectF ring;
    double radius = 0;
};

namespace {

QWidget* hostOf(QWidget* list)
{
    for (QWidget* w = list; w; w = w->parentWidget())
        if (dynamic_cast<Card*>(w))
            return w;
    return list->window();
}

// The height a page key moves by: the view the list scrolls in, else the window.
int pageOf(const QWidget* list)
{
    for (const QWidget* w = list->parentWidget(); w; w = w->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w))
            return area->viewport()->height();
    return list->window()->height();
}

// Puts `w` right after `after` in the Tab chain, so that a list and its rows stand together
// and the list's end is where its last row stands. Qt leaves the chain as it is where either
// takes no focus, or where the nearest widget before `w` that takes it is `after` already:
// for the move, both and the widget just before `w` take it. A row made after the page stands
// at the chain's end until it is moved.
void linkAfter(QWidget* after, QWidget* w)
{
    QWidget* previous = w->previousInFocusChain();
    if (previous == after)
        return;
    const Qt::FocusPolicy first = after->focusPolicy(), second = w->focusPolicy(),
                          third = previous->focusPolicy();
    after->setFocusPolicy(Qt::TabFocus);
    w->setFocusPolicy(Qt::TabFocus);
    previous->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(after, w);
    previous->setFocusPolicy(third);
    w->setFocusPolicy(second);
    after->setFocusPolicy(first);
}

// The walk of a list of rows, if `w` is one.
RowWalk* walkOf(const QWidget* w)
{
    for (QObject* child : w->children())
        if (auto* walk = dynamic_cast<RowWalk*>(child))
            return walk;
    return nullptr;
}

// The last of `list` and what it holds, in the Tab chain as it stands.
QWidget* chainEnd(QWidget* list)
{
    QWidget* end = list;
    while (end->nextInFocusChain() != list && list->isAncestorOf(end->nextInFocusChain()))
        end = end->nextInFocusChain();
    return end;
}

// The last stop among `w` and what it holds in the window's order (each widget before what it
// holds, as findChildren lists them), a list standing for all its rows; none in a window of
// its own.
QWidget* lastStopIn(QWidget* w)
{
    if (w->isWindow())
        return nullptr;
    if (walkOf(w))
        return chainEnd(w);
    const QObjectList& inside = w->children();
    for (qsizetype i = inside.size() - 1; i >= 0; --i)
        if (inside[i]->isWidgetType())
            if (QWidget* stop = lastStopIn(static_cast<QWidget*>(inside[i])))
                return stop;
    return w->focusPolicy() & Qt::TabFocus ? w : nullptr;
}

// What Tab reaches just before `list`: the last stop before it in the window's order. Only
// what stands before it is looked at, the nearest first.
QWidget* stopBefore(QWidget* list)
{
    const QWidget* window = list->window();
    for (QWidget* at = list; at != window;) {
        QWidget* parent = at->parentWidget();
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(at) - 1; i >= 0; --i)
            if (siblings[i]->isWidgetType())
                if (QWidget* stop = lastStopIn(static_cast<QWidget*>(siblings[i])))
                    return stop;
        if (parent == window)
            break;
        if (parent->focusPolicy() & Qt::TabFocus)
            return parent;
        at = parent;
    }
    return nullptr;
}

bool walkKey(const QKeyEvent& key)
{
    if (key.modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

RowWalk::RowWalk(QWidget* list, std::function<QList<QWidget*>()> rows)
    : RowWalk(list, std::move(rows), Ring{})
{
}

RowWalk::RowWalk(QWidget* list, std::function<QList<QWidget*>()> rows, Ring ring)
    : QObject(list), list(list), rowsOf(std::move(rows)), ring(ring)
{
    Readable::markList(list);
    list->installEventFilter(this);
}

void RowWalk::refresh()
{
    const QList<QWidget*> rows = rowsOf();
    bool same = rows.size() == known.size();
    for (qsizetype i = 0; same && i < rows.size(); ++i)
        same = known[i] == rows[i];
    if (!same) {
        for (QWidget* row : rows)
            if (!known.contains(row)) {
                row->installEventFilter(this);
                Readable::markRow(row);
            }
        known.clear();
        for (QWidget* row : rows)
            known.append(row);
        chain();
    }
    if (!current || !rows.contains(current.data()))
        current = rows.isEmpty() ? nullptr
                                 : rows[std::clamp<qsizetype>(currentIndex, 0, rows.size() - 1)];
    currentIndex = current ? rows.indexOf(current.data()) : 0;
    for (QWidget* row : rows)
        row->setFocusPolicy(row == current ? Qt::TabFocus : Qt::NoFocus);
}

// The list in the Tab chain where it stands in the window, then its rows in their order, each
// with what takes the focus inside it: the stop among them is the one Tab reaches from what
// comes before the list. Qt's own chain follows the order the widgets came into the window,
// which a card's list, made into its scroll view later, or rows made after the page, do not
// keep. Only this list moves: what followed the stop before it follows its last row, and the
// other lists keep their places. Again as the list shows, by then in the window it is shown in.
void RowWalk::chain()
{
    chainAfter(stopBefore(list));
}

void RowWalk::chainAfter(QWidget* stop)
{
    QWidget* window = list->window();
    for (const QPointer<QWidget>& row : std::as_const(known))
        if (row && row->window() != window)
            return;
    if (stop)
        linkAfter(stop, list);
    QWidget* before = list;
    for (const QPointer<QWidget>& row : std::as_const(known)) {
        if (!row)
            continue;
        linkAfter(before, row);
        before = row;
        for (QWidget* inside : row->findChildren<QWidget*>())
            if (inside->focusPolicy() & Qt::TabFocus) {
                linkAfter(before, inside);
                before = inside;
            }
    }
}

QWidget* RowWalk::target(const QKeyEvent& key, QWidget* from) const
{
    QList<QWidget*> rows;
    for (QWidget* row : rowsOf())
        if (row->isVisibleTo(list))
            rows << row;
    const qsizetype at = rows.indexOf(from);
    if (at < 0 || rows.isEmpty())
        return nullptr;
    const qsizetype last = rows.size() - 1;
    const auto top = [this](const QWidget* w) { return w->mapTo(list, QPoint()).y(); };
    switch (key.key()) {
    case Qt::Key_Up:
        return at > 0 ? rows[at - 1] : nullptr;
    case Qt::Key_Down:
        return at < last ? rows[at + 1] : nullptr;
    case Qt::Key_Home:
        return rows.first();
    case Qt::Key_End:
        return rows.last();
    case Qt::Key_PageDown: {
        // The last row that ends within a page below the top of this one, at least the next.
        if (at == last)
            return nullptr;
        const int reach = top(from) + pageOf(list);
        qsizetype to = at + 1;
        while (to < last && top(rows[to + 1]) + rows[to + 1]->height() <= reach)
            ++to;
        return rows[to];
    }
    case Qt::Key_PageUp: {
        if (at == 0)
            return nullptr;
        const int reach = top(from) + from->height() - pageOf(list);
        qsizetype to = at - 1;
        while (to > 0 && top(rows[to - 1]) >= reach)
            --to;
        return rows[to];
    }
    default:
        return nullptr;
    }
}

void RowWalk::moveTo(QWidget* row, bool focus)
{
    QWidget* was = current;
    current = row;
    currentIndex = std::max<qsizetype>(rowsOf().indexOf(row), 0);
    row->setFocusPolicy(Qt::TabFocus);
    if (focus)
        row->setFocus(Qt::OtherFocusReason);
    if (was && was != row)
        was->setFocusPolicy(Qt::NoFocus);
}

// What holds the focused row, whose moves (a scroll) move the ring.
void RowWalk::follow(QWidget* row)
{
    for (const QPointer<QWidget>& w : std::as_const(followed))
        if (w)
            w->removeEventFilter(this);
    followed.clear();
    if (!row)
        return;
    const QWidget* host = hostOf(list);
    for (QWidget* w = row->parentWidget(); w && w != host; w = w->parentWidget()) {
        w->installEventFilter(this);
        followed.append(w);
    }
}

void RowWalk::placeMark()
{
    QWidget* row = current;
    const bool shown = row && Surfaces::focusShown(row) && row->isVisible();
    if (!shown) {
        if (mark && mark->isVisible())
            mark->hide();
        return;
    }
    QWidget* host = hostOf(list);
    if (!mark || mark->parentWidget() != host) {
        delete mark.data();
        mark = new Mark(host);
    }
    const QPoint origin = row->mapTo(host, QPoint());
    const QRectF at = QRectF(QPointF(origin), QSizeF(row->size())).marginsAdded(ring.outset);
    // Cut above and below where the views around the row cut it; its sides may reach into
    // the card's padding.
    QRectF clip = host->rect();
    for (const QWidget* w = row->parentWidget(); w && w != host; w = w->parentWidget()) {
        const QRect band(w->mapTo(host, QPoint()), w->size());
        clip.setTop(std::max(clip.top(), double(band.top())));
        clip.setBottom(std::min(clip.bottom(), double(band.top() + band.height())));
    }
    const QRect place = (at.adjusted(-1, -1, 1, 1) & clip).toAlignedRect();
    if (place.isEmpty()) {
        mark->hide();
        return;
    }
    mark->setRing(at.translated(-QPointF(place.topLeft())), ring.radius);
    if (mark->geometry() != place)
        mark->setGeometry(place);
    if (!mark->isVisible() || host->children().constLast() != mark)
        mark->raise();
    if (!mark->isVisible())
        mark->show();
}

bool RowWalk::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list) {
        if (event->type() == QEvent::Show)
            chain();
        return QObject::eventFilter(watched, event);
    }
    auto* row = qobject_cast<QWidget*>(watched);
    const bool isRow = row && known.contains(row);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (isRow) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A key that goes nowhere (Home on the first row) goes on, as one past the end does.
            if (walkKey(*key)) {
                if (QWidget* to = target(*key, row); to && to != row) {
                    moveTo(to, true);
                    return true;
                }
            }
        }
        break;
    case QEvent::FocusIn:
        if (isRow) {
            if (row != current)
                moveTo(row, false);
            follow(row);
            placeMark();
        }
        break;
    case QEvent::FocusOut:
        if (isRow) {
            follow(nullptr);
            placeMark();
        }
        break;
    case QEvent::Hide:
        // A row that goes away with the focus hands it to the row after it, or before it.
        if (isRow && row->hasFocus()) {
            const QList<QWidget*> rows = rowsOf();
            const qsizetype at = rows.indexOf(row);
            QWidget* next = nullptr;
            for (qsizetype i = at + 1; !next && i < rows.size(); ++i)
                if (rows[i]->isVisible())
                    next = rows[i];
            for (qsizetype i = at - 1; !next && i >= 0; --i)
                if (rows[i]->isVisible())
                    next = rows[i];
            if (next)
                moveTo(next, true);
        }
        break;
    case QEvent::Paint:
        // The ring shows and hides as the keyboard or a click shows or hides focus marks.
        if (isRow && row == current)
            placeMark();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (current && current->hasFocus())
            placeMark();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
