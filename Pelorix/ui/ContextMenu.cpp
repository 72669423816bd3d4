/*
 * Pops up a menu and waits in a local event loop until it hides or is destroyed, then deletes it.
 */
#include "ui/ContextMenu.h"

#include <QEventLoop>
#include <QMenu>
#include <QPointer>

namespace ContextMenu {

void exec(QMenu* menu, const QPoint& at, bool fromKeyboard)
{
    const QPointer<QMenu> open(menu);
    menu->popup(at);
    // Chosen once shown: opening clears the choice.
    if (fromKeyboard)
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
                menu->setActiveAction(action);
                break;
            }
    // A menu already hidden would not send aboutToHide again, and the loop would not end.
    if (menu->isVisible()) {
        QEventLoop loop;
        QObject::connect(menu, &QMenu::aboutToHide, &loop, &QEventLoop::quit);
        QObject::connect(menu, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Null when the menu was destroyed meanwhile; deleting null does nothing.
    delete open.data();
}

} // namespace ContextMenu
