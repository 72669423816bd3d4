#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class Store;

// The window's menus. Linux has no application menu, so the application's commands make a
// "Pelorix" menu of the window's menu bar; "Вид" holds the look picker and the refresh.
// Commands that need a Station or Telegram are hidden without them, never disabled.
namespace AppMenus {

enum class Command {
    stationInput,     // "Станция — микрофон Mac"
    noiseSuppression, // "Шумоподавление Станции"
    launchAtLogin,    // "Открывать при входе в систему"
    telegramAlerts,   // "Уведомления в Telegram"
    testMessage,      // "Отправить тестовое уведомление"
    editConfig,       // "Изменить подписки и сайты…"
    reloadConfig,     // "Перечитать настройки", Ctrl+Shift+R
    quit,             // "Выйти", Ctrl+Q: the platform's quit command
    refresh,          // "Обновить данные", Ctrl+R, in "Вид"
};

struct Item {
    Command command;
    QString text;
    bool checkable = false;
    QKeySequence shortcut;
    // A separator goes before it.
    bool groupStart = false;
};

// The "Pelorix" menu, in order.
QList<Item> applicationItems();
// The commands of "Вид" after the look picker.
QList<Item> viewItems();
// Whether a command's item is shown.
bool shown(Command command, bool hasStation, bool hasTelegram);

// What the check items show and what the commands do.
struct Actions {
    std::function<void(Command command, bool checked)> run;
};

// The menu bar of the dashboard window over the Store: visibility and check marks follow its
// changes.
class Bar : public QObject {
    Q_OBJECT
public:
    Bar(QMenuBar* bar, Store& store, Actions actions, QObject* parent = nullptr);

    QAction* action(Command command) const;
    QMenu* applicationMenu() const { return app; }
    QMenu* viewMenu() const { return view; }
    // Sets visibility and check marks from the Store now.
    void refresh();

private:
    QAction* add(QMenu* menu, const Item& item);

    Store& store;
    Actions actions;
    QMenu* app;
    QMenu* view;
    QList<std::pair<Command, QAction*>> items;
};

} // namespace AppMenus
