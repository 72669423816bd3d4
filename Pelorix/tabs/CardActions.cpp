#include "tabs/CardActions.h"

#include "ui/Opening.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace CardActions {

void showSSHMenu(QWidget* owner, const QPoint& at, bool enabled, const QString& target,
                 const QString& key, const QString& address)
{
    if (!enabled)
        return;
    QMenu menu(owner);
    menu.addAction(u"Открыть SSH в Терминале"_s, [=] { openSSHInTerminal(target, key); });
    menu.addAction(u"Скопировать адрес"_s, [=] { copy(address); });
    menu.exec(at);
}

void copy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace CardActions
