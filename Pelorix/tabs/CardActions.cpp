/*
 * Offers the SSH menu of a card by pointer and by keyboard. showSSHMenu builds and runs the menu,
 * while reachMenuByKeys makes a card focusable and attaches an event filter that calls a supplied
 * opener. That opener decides what is shown, so the filter itself knows nothing of SSH.
 */
#include "tabs/CardActions.h"

#include "ui/ContextMenu.h"
#include "ui/Opening.h"
#include "ui/Readable.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace CardActions {

void showSSHMenu(QWidget* owner, const QPoint& at, bool fromKeyboard, bool enabled,
                 const QString& target, const QString& key, const QString& address)
{
    if (!enabled)
        return;
    auto* menu = new QMenu(owner);
    // The actions capture their strings by value, so they don't depend on the caller's references.
    menu->addAction(u"Открыть SSH в Терминале"_s, [=] { openSSHInTerminal(target, key); });
    menu->addAction(u"Скопировать адрес"_s, [=] { copy(address); });
    ContextMenu::exec(menu, at, fromKeyboard);
}

namespace {

// The keys of a card's menu, as an event filter on the card.
class MenuKeys : public QObject {
public:
    // The card is the filter's parent as well as its target, so the filter is destroyed with the
    // card and is found among its children later.
    MenuKeys(QWidget* card, std::function<void(const QPoint&)> open)
        : QObject(card), card(card), open(std::move(open))
    {
        card->installEventFilter(this);
    }
    void setOpen(std::function<void(const QPoint&)> next) { open = std::move(next); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != card)
            return false;
        switch (event->type()) {
        // Repaints so the focus ring appears or goes; returning false still lets the card handle
        // the event.
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            card->update();
            return false;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Enter on the numeric keypad arrives with KeypadModifier set. Masking it out lets
            // that key count as unmodified, while Ctrl+Return, for example, still passes through.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            const bool plain = mods == Qt::NoModifier &&
                               (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                key->key() == Qt::Key_Space);
            if (!plain && !(key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier))
                return false;
            open(card->mapToGlobal(QPoint(22, 22)));
            // True stops the event here, so the card doesn't also handle the key.
            return true;
        }
        case QEvent::ContextMenu:
            // The Menu key: the menu opens where a key would open it, not in the middle.
            if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
                open(card->mapToGlobal(QPoint(22, 22)));
                return true;
            }
            // A menu request from the mouse goes on to the card's own handling.
            return false;
        default:
            return false;
        }
    }

private:
    QWidget* card;
    std::function<void(const QPoint&)> open;
};

} // namespace

void reachMenuByKeys(QWidget* card, bool enabled, const QString& name,
                     const std::function<void(const QPoint& at)>& open)
{
    MenuKeys* keys = nullptr;
    // A repeated call finds the filter already on the card and only swaps its opener, so filters
    // don't pile up. MenuKeys has no Q_OBJECT, hence the dynamic_cast.
    for (QObject* child : card->children())
        if (auto* found = dynamic_cast<MenuKeys*>(child))
            keys = found;
    if (!keys)
        keys = new MenuKeys(card, open);
    else
        keys->setOpen(open);
    card->setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
    // Changing the policy doesn't take away focus the card already holds, so it is dropped
    // explicitly.
    if (!enabled && card->hasFocus())
        card->clearFocus();
    if (enabled)
        Readable::setName(card, name);
}

void copy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace CardActions
