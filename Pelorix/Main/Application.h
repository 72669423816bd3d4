#pragma once

#include "AppMenus.h"
#include "store/Store.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class DashboardWindow;
class MenuBarLabel;
class MenuBarPanel;
class UserDefaults;

// The menu-bar application: the one Store of the process, the dashboard window with its
// menus, and the tray icon with its panel. Where the desktop has no tray (a bare X server),
// the window is all there is, and closing it ends the program.
class Application : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool demo = false;  // the demonstration data in place of the first readings
        bool tray = true;   // show the tray icon where the desktop has a tray
        UserDefaults* defaults = nullptr; // the process's own when none
        std::function<Store::Services()> services; // the live ones when none
    };

    explicit Application(Options options);
    ~Application() override;

    Store& store() { return *state; }
    DashboardWindow* window() const { return dashboard; }
    // None without a tray.
    MenuBarLabel* label() const { return tray; }
    MenuBarPanel* panel() const { return menuPanel; }
    AppMenus::Bar* menus() const { return bar; }

    // The first appearance of the scenes: the Store starts and the window opens, once.
    void launch();
    void openWindow();
    void togglePanel();
    // What a menu command does.
    void run(AppMenus::Command command, bool checked);

private:
    void placePanel();

    Options options;
    UserDefaults& defaults;
    std::unique_ptr<Store> state;
    DashboardWindow* dashboard = nullptr;
    AppMenus::Bar* bar = nullptr;
    MenuBarLabel* tray = nullptr;
    MenuBarPanel* menuPanel = nullptr;
    bool windowOpened = false;
    // When the panel last closed: the click on the icon that closed it must not reopen it.
    QElapsedTimer panelClosed;
};
