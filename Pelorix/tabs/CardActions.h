#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

// The context menu of the server cards: an ssh login in a terminal, or the address copied.
namespace CardActions {

// Without a configuration (`enabled` false) the menu has no items and is not shown. From the
// keyboard its first item is chosen.
void showSSHMenu(QWidget* owner, const QPoint& at, bool fromKeyboard, bool enabled,
                 const QString& target, const QString& key, const QString& address);
// Clears the clipboard, then puts one plain string on it.
void copy(const QString& text);

// The same menu from the keyboard: while `enabled` the card is a stop of the Tab chain named
// `name` (the card draws its focus ring), and Return, Space, the Menu key or Shift+F10 open
// the menu under its top-left corner. Without the menu it is no stop. `open` shows the menu at
// a global point, as from the keyboard.
void reachMenuByKeys(QWidget* card, bool enabled, const QString& name,
                     const std::function<void(const QPoint& at)>& open);

} // namespace CardActions
