/*
 * Draws a combo box and its popup list and answers for both to screen readers. showPopup marks the
 * picker open and has the list place itself, take the focus and report its lit row; a mouse
 * release or a key then ends in List::choose, which closes the list before it sets the index and
 * emits the signals. Hiding the list leads back to Picker::closed. The focus handlers keep
 * `keyboardFocus`, `clicked` and `giveBack`, which decide where the focus goes afterwards and
 * whether the wheel changes the choice.
 */
#include "ui/Picker.h"

#include "ui/Buttons.h"
#include "ui/Draw.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/Readable.h"
#include "ui/Shapes.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

bool graphite()
{
    return ThemeState::shared().isGraphite();
}

// The heights and corners of the buttons beside it.
constexpr double graphiteHeight = 30;
constexpr double classicHeight = 26, classicRadius = 7;
// sizeHint adds these up and paintEvent takes them off again, so the widest item just fits; the
// two must go on using the same values.
constexpr double sidePadding = 12, chevronGap = 8, chevronFont = 10;
// The open list's distance from the picker.
constexpr int listGap = 4;

} // namespace

// The popup window, a child of the picker and deleted with it. It keeps no copy of the items:
// painting, hit testing and the accessible rows read them from the picker each time.
class Picker::List : public QWidget {
public:
    class Accessible;
    class Item;

    explicit List(Picker* picker)
        : QWidget(picker, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          picker(picker)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Without tracking, moves arrive only while a button is held, and the highlight would not
        // follow a bare pointer.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        Surfaces::cutToOutline(this, [](QSizeF size) {
            return Shapes::rounded(QRectF(QPointF(), size), Surfaces::popoverRadius);
        });
    }

    // What a screen reader asks of the picker and its list.
    static QAccessibleInterface* accessibleFor(const QString& className, QObject* object);

    // Under the picker, or over it where the screen has no room below; at least as wide.
    void open()
    {
        // Set directly, not through highlight(): the announcement waits until the list is shown
        // and has the focus. With no current item this is -1 and no row is lit.
        lit = picker->currentIndex();
        const QFontMetricsF fm(picker->font());
        double text = 0;
        for (int i = 0; i < picker->count(); ++i)
            text = std::max(text, fm.horizontalAdvance(picker->itemText(i)));
        // A row that starts at x = 0, so textLeft gives the text's inset within a row and not a
        // place in the window.
        const QRectF probe(0, 0, 0, PopoverList::rowHeight);
        const int w = std::max(
            picker->width(), int(std::ceil(2 * PopoverList::margin + PopoverList::textLeft(probe) +
                                           PopoverList::padding + text)));
        // Room for each row at once, as the list does not scroll.
        const int h = 2 * PopoverList::margin + PopoverList::rowHeight * picker->count();
        setGeometry(Surfaces::besideAnchor(QRect(picker->mapToGlobal(QPoint()), picker->size()),
                                           {w, h}, listGap, picker->screen(),
                                           picker->window()->frameGeometry()));
        show();
        // The popup reason matters: on it the picker's focusOutEvent keeps its three focus fields,
        // which closed() needs later.
        setFocus(Qt::PopupFocusReason);
        announce(QAccessible::Focus);
    }

    // In the list's own coordinates. Painting, hit testing and the accessible items share it, so
    // they agree on where a row lies.
    QRectF rowRect(int i) const
    {
        return QRectF(PopoverList::margin, PopoverList::margin + i * PopoverList::rowHeight,
                      width() - 2 * PopoverList::margin, PopoverList::rowHeight);
    }

    // The choice of a row; one by the mouse ends the picker's focus from the keyboard, so the
    // wheel over it scrolls the page again.
    void choose(int i, bool byMouse)
    {
        // For a row that was not lit before, as when a screen reader picks it; on a lit row this
        // does nothing.
        highlight(i);
        announce(QAccessible::Selection);
        if (byMouse)
            picker->keyboardFocus = false;
        // Closed before the index changes: hideEvent runs closed() at once, so whoever hears of
        // the change finds the picker no longer open.
        close();
        picker->setCurrentIndex(i);
        // As the stock list does: the user's choice, also when it stays the same.
        emit picker->activated(i);
        emit picker->textActivated(picker->itemText(i));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Surfaces::paintPopover(
            p, Shapes::rounded(Shapes::insetForStroke(QRectF(rect())), Surfaces::popoverRadius - 0.5));
        for (int i = 0; i < picker->count(); ++i) {
            const QRectF row = rowRect(i);
            const bool chosen = i == picker->currentIndex();
            if (i == lit)
                PopoverList::paintHighlight(p, row);
            if (chosen)
                PopoverList::paintCheck(p, row);
            const double x = PopoverList::textLeft(row);
            Draw::text(p,
                       QRectF(x, row.top(), std::max(row.right() - PopoverList::padding - x, 0.0),
                              row.height()),
                       picker->itemText(i), picker->font(),
                       PopoverList::textColor(i == lit || chosen));
        }
    }

    // Off the rows rowAt gives -1, which highlight() ignores: the last lit row stays lit as the
    // pointer leaves.
    void mouseMoveEvent(QMouseEvent* event) override { highlight(rowAt(event->position())); }

    // A press outside closes the list; one on the picker closes it without opening it again.
    void mousePressEvent(QMouseEvent* event) override
    {
        // A popup also gets the presses outside it, and QWidget::mousePressEvent closes it on
        // those. Qt may then replay the press to the widget below; on the picker that would open
        // the list anew, hence WA_NoMouseReplay.
        if (!rect().contains(event->position().toPoint())) {
            const QPoint at = event->globalPosition().toPoint();
            if (picker->rect().contains(picker->mapFromGlobal(at)))
                setAttribute(Qt::WA_NoMouseReplay);
            QWidget::mousePressEvent(event);
        }
    }

    // The choice falls on the release, so a press can be dragged to another row first. A release
    // off the rows chooses nothing and leaves the list open.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (const int i = rowAt(event->position()); i >= 0)
            choose(i, true);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const int last = picker->count() - 1;
        // The highlight stops at both ends and does not wrap. With nothing lit (-1) Up gives
        // max(-2, 0) and Down min(0, last), so both light row 0.
        switch (event->key()) {
        case Qt::Key_Up:
            highlight(std::max(lit - 1, 0));
            break;
        case Qt::Key_Down:
            highlight(std::min(lit + 1, last));
            break;
        case Qt::Key_Home:
        case Qt::Key_PageUp:
            highlight(0);
            break;
        case Qt::Key_End:
        case Qt::Key_PageDown:
            highlight(last);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // A choice by key leaves `keyboardFocus` as it was, so the wheel can go on changing
            // the value.
            if (lit >= 0)
                choose(lit, false);
            break;
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            close();
            break;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    // Runs however the window gets hidden, also when Qt closes the popup itself, so `open` does
    // not outlast the visible list.
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        picker->closed();
    }

private:
    // Gives -1 for the margins and for points outside. A point on the line two rows share goes to
    // the upper one, as QRectF counts its edges as inside and the search starts at the top.
    int rowAt(QPointF at) const
    {
        for (int i = 0; i < picker->count(); ++i)
            if (rowRect(i).contains(at))
                return i;
        return -1;
    }

    // Once a row is lit, only another row replaces it. The early return also keeps pointer moves
    // within one row from announcing it again and again.
    void highlight(int i)
    {
        if (i == lit || i < 0)
            return;
        lit = i;
        update();
        // Item::state gives the lit row both the focus and the selection, so both changes are
        // reported.
        announce(QAccessible::Focus);
        announce(QAccessible::Selection);
    }

    // Tells a screen reader about the highlighted row.
    void announce(QAccessible::Event type)
    {
        if (lit < 0 || lit >= picker->count())
            return;
        QAccessibleEvent event(this, type);
        // The rows are not QObjects. The event names the list and a row number, which
        // Accessible::child turns into the item; a child of -1 would mean the list itself, hence
        // the check above.
        event.setChild(lit);
        QAccessible::updateAccessibility(&event);
    }

    Picker* picker;
    // The highlighted row, -1 for none. It is apart from the picker's current index until choose()
    // makes them one.
    int lit = -1;
};

// The picker: a combo box named by its label, whose value and text are the chosen item, and
// whose one child is its list.
class Picker::Accessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit Accessible(Picker* picker) : QAccessibleWidget(picker, QAccessible::ComboBox) {}

    // Inheriting the text interface is not enough: Qt finds it by asking here.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    int childCount() const override { return 1; }
    // The list counts as a child while closed too.
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(picker()->list) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == picker()->list ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        return Readable::spoken(t == QAccessible::Value ? picker()->currentText()
                                                        : QAccessibleWidget::text(t));
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto out = QAccessibleWidget::relations(match);
        // `match` is a set of flags, so the label is added only when asked for. `named` is a
        // QPointer: a deleted label drops out by itself.
        if (match & QAccessible::Label)
            if (QWidget* label = picker()->named)
                if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label))
                    out.append({iface, QAccessible::Label});
        return out;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // A hidden picker is reported as invisible only, not as offscreen as well.
        s.offscreen = !s.invisible && !Readable::showing(widget(), rect());
        s.expandable = true;
        s.expanded = picker()->open;
        s.collapsed = !picker()->open;
        // No text can be typed into it; the choice still changes through the list.
        s.readOnly = true;
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() || name == pressAction())
            picker()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

    // The text: the chosen item, read only, with no caret or selection of its own.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString all = picker()->currentText();
        // Offsets out of range are pulled in, and a negative end means the end of the text. For
        // "Cards", (2, -1) gives "rds", (4, 9) gives "s" and (3, 1) gives nothing.
        start = std::clamp(start, 0, int(all.size()));
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(picker()->currentText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    // The constructor takes nothing but a Picker, so the cast holds.
    Picker* picker() const { return static_cast<Picker*>(widget()); }
};

// The open list: a list with an item per choice, named by the picker; the highlighted item has
// the focus and the selection.
class Picker::List::Accessible : public QAccessibleWidget {
public:
    explicit Accessible(List* list) : QAccessibleWidget(list, QAccessible::List) {}
    // The items have no QObject whose end would remove them from Qt's registry, so each is deleted
    // by its id.
    ~Accessible() override
    {
        for (QAccessible::Id id : std::as_const(items))
            QAccessible::deleteAccessibleInterface(id);
    }

    // A window of its own, it belongs to the picker.
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(list()->picker);
    }
    int childCount() const override { return list()->picker->count(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override
    {
        return list()->lit >= 0 ? child(list()->lit) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            if (QAccessibleInterface* picker = parent())
                return picker->text(QAccessible::Name);
        return QAccessibleWidget::text(t);
    }

private:
    List* list() const { return static_cast<List*>(widget()); }

    // Made as a screen reader first asks for them, kept while the list lives.
    mutable QList<QAccessible::Id> items;
};

// One row for a screen reader, known to Qt by its registered id. It holds only an index: when the
// picker's items change, the same Item speaks for whatever stands there now.
class Picker::List::Item : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    Item(List* list, int index) : index(index), list(list) {}

    // `list` turns null when the list is deleted, and the picker may have fewer items than when
    // this one was made.
    bool isValid() const override { return list && index < list->picker->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list ? list->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(list);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? Readable::spoken(list->picker->itemText(index))
                                                   : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid() || !list->isVisible())
            return {};
        // Rounded outwards to cover the whole row, then moved to screen coordinates, which
        // accessibility asks for.
        const QRect row = list->rowRect(index).toAlignedRect();
        return {list->mapToGlobal(row.topLeft()), row.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        // The highlight gives focus and selection, the picker's current index the check: before a
        // choice these can be two different rows.
        const bool lit = index == list->lit;
        s.selectable = s.focusable = s.checkable = true;
        s.selected = lit;
        s.focused = lit && list->hasFocus();
        s.checked = index == list->picker->currentIndex();
        s.invisible = !list->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Acts only on an open list. It does not count as a mouse choice, so `keyboardFocus` stays
        // as it is.
        if (name == pressAction() && isValid() && list->isVisible())
            list->choose(index, false);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const int index;

private:
    QPointer<List> list;
};

// Items are made in order up to the one asked for, so a place in `items` is the row number: a
// first request for row 3 makes rows 0 to 3. When the picker's count shrinks, the surplus items
// stay and serve again if it grows.
QAccessibleInterface* Picker::List::Accessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    while (items.size() <= index)
        items << QAccessible::registerAccessibleInterface(new Item(list(), int(items.size())));
    return QAccessible::accessibleInterface(items[index]);
}

// The parent is compared too, since an item of another picker's list would pass the cast.
int Picker::List::Accessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* item = dynamic_cast<const Item*>(child);
    return item && item->parent() == this && item->index < childCount() ? item->index : -1;
}

// Goes by the object's type: without Q_OBJECT both classes report the name of their Qt base class.
// Null sends Qt on to its other factories.
QAccessibleInterface* Picker::List::accessibleFor(const QString&, QObject* object)
{
    if (auto* list = dynamic_cast<List*>(object))
        return new List::Accessible(list);
    if (auto* picker = dynamic_cast<Picker*>(object))
        return new Picker::Accessible(picker);
    return nullptr;
}

// The static makes the first picker install the factory, once for all pickers. The list is created
// here as well and is then shown and hidden, not made anew for each opening.
Picker::Picker(QWidget* parent) : QComboBox(parent), hover(this)
{
    // After the application's own factories, as Qt asks the one installed last first.
    [[maybe_unused]] static const bool accessible =
        (QAccessible::installFactory(&List::accessibleFor), true);
    setAttribute(Qt::WA_Hover);
    // Tab gives the focus, and with it the wheel; a click's focus goes back as the list closes.
    setFocusPolicy(Qt::StrongFocus);
    setFont(ThemeFont::system(12.5, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    list = new List(this);
    // The signal names the previous holder, which the focus event does not. Qt emits it after
    // focusInEvent has run, so `clicked` already speaks of this focus. The list is left out
    // because it only hands the focus back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == this && clicked && old != list)
            giveBack = old;
    });
    connect(&ThemeState::shared(), &ThemeState::modeChanged, this, [this] {
        // The height depends on the look, 30 in graphite and 26 in classic, so the layout has to
        // ask for it again.
        updateGeometry();
        update();
    });
}

// Measures the widest item and not the chosen one, so the width stays the same as the choice
// changes. A text 80 wide with a chevron box of 12 would give 24 + 80 + 8 + 12 = 124.
QSize Picker::sizeHint() const
{
    const QFontMetricsF fm(font());
    double text = 0;
    for (int i = 0; i < count(); ++i)
        text = std::max(text, fm.horizontalAdvance(itemText(i)));
    const double w = 2 * sidePadding + text + chevronGap + Icons::boxFor(chevronFont);
    return {int(std::ceil(w)), int(graphite() ? graphiteHeight : classicHeight)};
}

void Picker::enterEvent(QEnterEvent* event)
{
    hover.animateTo(1, hoverAnimation());
    QComboBox::enterEvent(event);
}

void Picker::leaveEvent(QEvent* event)
{
    hover.animateTo(0, hoverAnimation());
    QComboBox::leaveEvent(event);
}

void Picker::showPopup()
{
    if (count() == 0)
        return;
    // Set before the list shows, since closed() acts only while it is set.
    open = true;
    update();
    list->open();
}

void Picker::hidePopup()
{
    if (list->isVisible())
        list->close();
    // A visible list has already come through closed() by its hideEvent; this call then finds
    // `open` false and does nothing.
    closed();
}

void Picker::closed()
{
    if (!open)
        return;
    open = false;
    update();
    // The focus a click took to open the list goes back to what held it; the list has just
    // handed it to the picker.
    if (clicked && hasFocus()) {
        clicked = false;
        // Taken out before the focus moves: setFocus runs focusOutEvent at once, and that clears
        // `giveBack`. If the holder has been deleted, hidden or disabled meanwhile, the picker
        // just lets go of the focus.
        const QPointer<QWidget> holder = std::exchange(giveBack, nullptr);
        if (holder && holder->isVisible() && holder->isEnabled())
            holder->setFocus(Qt::OtherFocusReason);
        else
            clearFocus();
    }
}

void Picker::setLabel(QWidget* label)
{
    named = label;
}

QWidget* Picker::popupList() const
{
    return list->isVisible() ? list : nullptr;
}

// Without focus from the keyboard, the wheel passes on to what holds the picker: the page
// scrolls on.
void Picker::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event goes to the parent widget. hasFocus() is asked as well because
    // `keyboardFocus` stays set while another window is active.
    if (!hasFocus() || !keyboardFocus) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void Picker::focusInEvent(QFocusEvent* event)
{
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        keyboardFocus = true;
        clicked = false;
        break;
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
        break; // the focus it had, back from the list or another window
    // Focus set by code also lands here and counts as neither a click nor the keyboard.
    default:
        keyboardFocus = false;
        clicked = event->reason() == Qt::MouseFocusReason;
    }
    update();
    QComboBox::focusInEvent(event);
}

void Picker::focusOutEvent(QFocusEvent* event)
{
    // From a popup or another window the focus is expected back, so the fields have to last until
    // then. For other reasons they are reset.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        keyboardFocus = clicked = false;
        giveBack = nullptr;
    }
    update();
    QComboBox::focusOutEvent(event);
}

void Picker::changeEvent(QEvent* event)
{
    // sizeHint measures the items in this font.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QComboBox::changeEvent(event);
}

void Picker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1 : 0.5);
    // Open, reached by the keyboard or hovered reads as hovered.
    const double lit = std::max(hover.value(), open || (keyboardFocus && hasFocus()) ? 1.0 : 0.0);
    const QRectF body = rect();
    const QRectF edge = Shapes::insetForStroke(body);
    QColor label;
    if (graphite()) {
        ThemedButton::paintRaisedField(p, body, lit);
        // Halfway into the hover, at 0.5, the label is midway between the two colours.
        label = Palette::mix(GraphiteColor::soft(), GraphiteColor::text(), lit);
    } else {
        const QPainterPath shape = Shapes::rounded(body, classicRadius);
        // White at 0.1 at rest, rising to 0.13 when fully lit.
        p.fillPath(shape, Palette::withOpacity(Qt::white, 0.1 + 0.03 * lit));
        p.strokePath(Shapes::rounded(edge, classicRadius - 0.5),
                     QPen(Palette::withOpacity(Qt::white, 0.06), 1));
        label = Palette::text();
    }

    const double side = Icons::boxFor(chevronFont);
    const QRectF chevron(body.right() - sidePadding - side, body.center().y() - side / 2, side,
                         side);
    Icons::paint(p, chevron, u"chevron.down"_s, Palette::secondary());
    // The text gets what the chevron leaves. In a body 100 wide with a chevron box of 12, the
    // chevron starts at 76 and the text runs from 12 to 68; in a very narrow picker its width
    // stops at 0.
    const QRectF text(body.left() + sidePadding, body.top(),
                      std::max(chevron.left() - chevronGap - body.left() - sidePadding, 0.0),
                      body.height());
    Draw::text(p, text, currentText(), font(), label);
    // Focus that came by a click draws no ring, nor does an open picker.
    if (keyboardFocus && !open && Surfaces::focusShown(this))
        Surfaces::paintFocusRing(p, body, graphite() ? 12 : classicRadius);
}
