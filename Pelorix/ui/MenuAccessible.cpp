/*
 * Presents a QMenu and its actions to assistive technology as a tree: Menu stands for the popup,
 * Item for one action, and a submenu hangs below the item that opens it. factory() creates a Menu,
 * which creates its items on demand through itemFor(); that registers each with Qt's accessibility
 * cache and finds it there the next time. Names, states and positions are read from the live menu
 * and action at each call, so a changed action needs no refresh here.
 */
#include "ui/MenuAccessible.h"

#include "ui/Readable.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// "&Файл" reads "Файл"; "&&" is a literal ampersand.
QString withoutMnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            // A pair gives one ampersand and uses up both characters, while a single mark is
            // dropped, even at the end: "A && B" becomes "A & B" and "Save&" becomes "Save".
            if (i + 1 < text.size() && text[i + 1] == u'&')
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

// One entry of a menu. An action is not a widget, so its geometry, visibility and highlight have
// to come from the menu, its name and check mark from the action. Both can be deleted while this
// interface is still registered, which is why the methods test the pointers before using them.
class Item : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    Item(QMenu* menu, QAction* action) : menu(menu), action(action) {}

    bool isValid() const override { return menu && action; }
    QObject* object() const override { return action; }
    QWindow* window() const override { return menu ? menu->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(menu);
    }
    QAccessibleInterface* child(int index) const override
    {
        // The submenu is the item's only child, so a reader can walk from the row into the popup
        // it opens.
        if (index == 0 && action && action->menu())
            return QAccessible::queryAccessibleInterface(action->menu());
        return nullptr;
    }
    int childCount() const override { return action && action->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && action && action->menu() && child->object() == action->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!action)
            return {};
        switch (t) {
        case QAccessible::Name:
            return Readable::spoken(withoutMnemonic(action->text()));
        case QAccessible::Accelerator:
            return action->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid() || !menu->isVisible())
            return {};
        // actionGeometry() is in the menu's coordinates, but accessibility rectangles are in
        // screen coordinates. An action at (0, 24) in a menu whose corner is at (300, 100) is
        // reported at (300, 124).
        const QRect r = menu->actionGeometry(action);
        return r.translated(menu->mapToGlobal(QPoint()));
    }
    QAccessible::Role role() const override
    {
        if (!action)
            return QAccessible::NoRole;
        if (action->isSeparator())
            return QAccessible::Separator;
        if (!action->isCheckable())
            return QAccessible::MenuItem;
        const QActionGroup* group = action->actionGroup();
        // Any exclusive policy counts, including the optional one that permits no checked item.
        return group && group->exclusionPolicy() != QActionGroup::ExclusionPolicy::None
                   ? QAccessible::RadioButton
                   : QAccessible::CheckBox;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        // Visibility is set before the separator returns, so a hidden divider is still reported as
        // invisible but is never focusable or selectable.
        if (!menu->isVisible() || !action->isVisible())
            s.invisible = true;
        if (action->isSeparator())
            return s;
        s.focusable = true;
        s.selectable = true;
        if (!action->isEnabled())
            s.disabled = true;
        if (menu->activeAction() == action) {
            s.focused = true;
            s.selected = true;
        }
        if (action->isCheckable()) {
            s.checkable = true;
            s.checked = action->isChecked();
        }
        if (action->menu())
            s.hasPopup = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt reaches the action methods below only through this cast; without it the item would
        // offer nothing to press.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override
    {
        // A separator or disabled item offers no action, and doAction() refuses the same cases,
        // since a client may call it without asking for the names first.
        if (!action || action->isSeparator() || !action->isEnabled())
            return {};
        if (action->menu())
            return {showMenuAction()};
        return {action->isCheckable() ? toggleAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (!isValid() || action->isSeparator() || !action->isEnabled())
            return;
        // An item with a submenu is made the active one in its menu instead of being triggered.
        // Press is accepted as well, though only the show-menu name is offered.
        if (action->menu()) {
            if (name == showMenuAction() || name == pressAction())
                menu->setActiveAction(action);
            return;
        }
        // trigger() flips a checkable action by itself, so pressing and toggling share one path.
        // Other names are ignored.
        if (name == pressAction() || name == toggleAction())
            action->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Guarded pointers turn null when their object is deleted, and isValid() then reports the item
    // as dead.
    QPointer<QMenu> menu;
    QPointer<QAction> action;
};

// One interface per action, as the cache keys them by object.
QAccessibleInterface* itemFor(QMenu* menu, QAction* action)
{
    if (!action)
        return nullptr;
    // Clients ask for the same child repeatedly; without this lookup each request would create and
    // register another item for the action.
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(action))
        return known;
    auto* item = new Item(menu, action);
    // Registering hands the item to the cache, which owns it from then on, so callers must not
    // delete it.
    QAccessible::registerAccessibleInterface(item);
    return item;
}

// The popup itself. Children are numbered by their place in actions(), hidden ones and separators
// included, and childCount(), child() and indexOfChild() must keep to that one numbering.
class Menu : public QAccessibleWidget {
public:
    explicit Menu(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    QMenu* menu() const { return static_cast<QMenu*>(widget()); }

    int childCount() const override { return int(menu()->actions().size()); }
    QAccessibleInterface* child(int index) const override
    {
        // value() gives null for an index out of range, which itemFor() passes on as no child.
        return itemFor(menu(), menu()->actions().value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A child that does not belong to an action casts to null, is not found in the list, and
        // so gives -1.
        return child ? int(menu()->actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point arrives in screen coordinates. Where no action lies under it, the result is
        // null.
        return itemFor(menu(), menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y))));
    }
    QAccessibleInterface* focusChild() const override
    {
        if (QAction* active = menu()->activeAction())
            return itemFor(menu(), active);
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString title = withoutMnemonic(menu()->title());
            // A menu without a title takes its name from the base class.
            if (!title.isEmpty())
                return title;
        }
        return QAccessibleWidget::text(t);
    }
    // The menu's title row in the menu bar, or its item in the menu it opens from.
    QAccessibleInterface* parent() const override
    {
        // The action that stands for this menu wherever it is attached. Its holders may include
        // objects that are not widgets, which are skipped. The action's position in the holder is
        // used as the child index, so this relies on the holder's interface numbering its children
        // by actions, as Menu does.
        QAction* opener = menu()->menuAction();
        for (QObject* holder : opener->associatedObjects()) {
            auto* widget = qobject_cast<QWidget*>(holder);
            if (!widget || widget == menu() || !widget->actions().contains(opener))
                continue;
            if (QAccessibleInterface* owner = QAccessible::queryAccessibleInterface(widget))
                if (QAccessibleInterface* row =
                        owner->child(int(widget->actions().indexOf(opener))))
                    return row;
        }
        // A menu opened on its own, such as a context menu, has no such row and keeps the ordinary
        // widget parent.
        return QAccessibleWidget::parent();
    }
};

} // namespace

namespace MenuAccessible {

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Qt offers an object's class name and then those of its base classes, so a subclass of QMenu
    // arrives here too. Null leaves the object to other factories.
    if (className == u"QMenu"_s)
        if (auto* menu = qobject_cast<QMenu*>(object))
            return new Menu(menu);
    return nullptr;
}

} // namespace MenuAccessible
