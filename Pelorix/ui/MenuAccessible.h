#pragma once

class QObject;
class QAccessibleInterface;
class QString;

// What assistive technology reads of a menu: a popup menu whose items are its actions, each
// named by its text without the mnemonic mark. A switch is a check box (a radio button in an
// exclusive group) with its checked state, since the desktop's bus drops the checkable state
// of a plain menu item; a command is a menu item, a divider a separator. The highlighted item
// is focused and selected, and the menu's own focus events name it. Pressing or toggling an
// item triggers its action.
//
//     QAccessible::installFactory(&MenuAccessible::factory); // MenuStyle does this
namespace MenuAccessible {

QAccessibleInterface* factory(const QString& className, QObject* object);

} // namespace MenuAccessible
