#pragma once

class QMenu;
class QPoint;

// A context menu shown until it closes, as QMenu::exec shows one. Opened from the keyboard its
// first item is chosen at once, so a reader says it and Return takes it, as a desktop's menus
// do; a click leaves none chosen. The menu is the caller's, made on the heap with a parent; it
// is deleted once closed, unless its parent (a row that went meanwhile) took it first.
//
//     auto* menu = new QMenu(this);
//     menu->addAction(u"Скопировать адрес"_s, ...);
//     ContextMenu::exec(menu, at, event->reason() == QContextMenuEvent::Keyboard);
namespace ContextMenu {

void exec(QMenu* menu, const QPoint& at, bool fromKeyboard);

} // namespace ContextMenu
