#pragma once

#include "config/DashboardTab.h"
#include "ui/ViewEnv.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class Header;
class QVBoxLayout;
class Store;
class TabBar;
class UserDefaults;

// The pages of the ten tabs, handed to the frame by the application: the frame lives below
// the pages and cannot name them.
struct DashboardPages {
    // A fresh page of a tab; none (or no function) gives an empty page.
    std::function<QWidget*(DashboardTab tab, ViewEnv env, QWidget* parent)> make;
    // Tells a page of the frame's new environment; without it the page is made anew.
    std::function<void(QWidget* page, DashboardTab tab, ViewEnv env)> setEnv;
};

// The root of the dashboard window: the header, the tab strip, and the page of the selected
// tab filling the rest, over the look's page background. The selected tab is the preference
// "dashboardTab", so the window reopens on the last tab; a pinned tab (the pictures of one
// tab) is shown whatever that preference holds.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        DashboardPages pages;
        std::optional<DashboardTab> pinnedTab;
        bool snapshot = false;
        UserDefaults* defaults = nullptr; // the process's own when none
    };

    // The pinned tab; else the stored word's tab; else mac.
    static DashboardTab selectedTab(std::optional<DashboardTab> pinned, const QVariant& stored);
    // Wide from a content width of 1250 on, 40 of side padding taken off.
    static bool isWide(double width);

    DashboardView(Store& store, Options options, QWidget* parent = nullptr);

    DashboardTab selectedTab() const;
    // Remembers the choice; the shown tab follows unless a tab is pinned.
    void setSelectedTab(DashboardTab tab);
    ViewEnv env() const { return environment; }

    Header* header() const { return head; }
    TabBar* tabBar() const { return tabs; }
    QWidget* page() const { return current; }
    DashboardTab pageTab() const { return currentTab; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void refresh();
    void showTab(DashboardTab tab);

    Store& store;
    Options options;
    UserDefaults& defaults;
    ViewEnv environment;
    Header* head;
    TabBar* tabs;
    QWidget* pageArea;
    QVBoxLayout* pageLayout;
    QPointer<QWidget> current;
    QPointer<QWidget> shown; // the page in the scroll that holds it
    DashboardTab currentTab = DashboardTab::mac;
    bool sized = false;
};
