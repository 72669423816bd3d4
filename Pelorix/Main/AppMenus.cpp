/*
 * Builds the menu bar from two item lists and keeps it in step with the Store. Each item becomes a
 * QAction paired with its Command; a trigger goes out through the run callback, and refresh() then
 * reads visibility and check marks back from the Store. The same refresh follows each
 * Store::changed, so the Store, not the menu, holds the truth about a switch.
 */
#include "AppMenus.h"

#include "store/Store.h"
#include "ui/Look.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace AppMenus {

QList<Item> applicationItems()
{
    return {
        {Command::stationInput, u"Станция — микрофон Mac"_s, true},
        {Command::noiseSuppression, u"Шумоподавление Станции"_s, true},
        {Command::launchAtLogin, u"Открывать при входе в систему"_s, true},
        {Command::telegramAlerts, u"Уведомления в Telegram"_s, true},
        {Command::testMessage, u"Отправить тестовое уведомление"_s},
        {Command::editConfig, u"Изменить подписки и сайты…"_s},
        {Command::reloadConfig, u"Перечитать настройки"_s, false,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {Command::quit, u"Выйти"_s, false, QKeySequence(Qt::CTRL | Qt::Key_Q), true},
    };
}

QList<Item> viewItems()
{
    return {{Command::refresh, u"Обновить данные"_s, false, QKeySequence(Qt::CTRL | Qt::Key_R)}};
}

// Only four commands depend on a condition; a new command falls to the default and is shown until
// it gets a case here.
bool shown(Command command, bool hasStation, bool hasTelegram)
{
    switch (command) {
    case Command::stationInput:
    case Command::noiseSuppression:
        return hasStation;
    case Command::telegramAlerts:
    case Command::testMessage:
        return hasTelegram;
    default:
        return true;
    }
}

Bar::Bar(QMenuBar* bar, Store& store, Actions actions, QObject* parent)
    : QObject(parent), store(store), actions(std::move(actions))
{
    app = bar->addMenu(u"Pelorix"_s);
    for (const Item& item : applicationItems())
        add(app, item);
    view = bar->addMenu(u"Вид"_s);
    addThemeCommands(view);
    for (const Item& item : viewItems())
        add(view, item);
    connect(&store, &Store::changed, this, &Bar::refresh);
    // Sets the first state by hand, since the connection above acts only on later changes.
    refresh();
}

QAction* Bar::add(QMenu* menu, const Item& item)
{
    if (item.groupStart)
        menu->addSeparator();
    auto* action = menu->addAction(item.text);
    action->setCheckable(item.checkable);
    action->setShortcut(item.shortcut);
    // The dashboard's own keys work wherever the focus is in the window.
    action->setShortcutContext(Qt::WindowShortcut);
    const Command command = item.command;
    // Qt flips a checkable action before it emits triggered, so checked is the state the user asks
    // for, not yet the one the Store holds.
    connect(action, &QAction::triggered, this, [this, command](bool checked) {
        if (this->actions.run)
            this->actions.run(command, checked);
        // A switch that did not take shows what holds.
        refresh();
    });
    items.append({command, action});
    return action;
}

QAction* Bar::action(Command command) const
{
    for (const auto& [c, a] : items)
        if (c == command)
            return a;
    // Null when no item carries the command.
    return nullptr;
}

void Bar::refresh()
{
    // setChecked emits toggled but not triggered, so setting the marks here does not run the
    // commands again.
    for (const auto& [command, action] : std::as_const(items)) {
        action->setVisible(shown(command, store.hasStation(), store.hasTelegram()));
        switch (command) {
        case Command::stationInput:
            action->setChecked(store.stationIsDefaultInput());
            break;
        case Command::noiseSuppression:
            action->setChecked(store.stationNoiseSuppression());
            break;
        case Command::launchAtLogin:
            action->setChecked(store.launchAtLogin());
            break;
        case Command::telegramAlerts:
            action->setChecked(store.telegramAlerts());
            break;
        default:
            break;
        }
    }
}

} // namespace AppMenus
