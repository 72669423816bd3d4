#pragma once

#include <QMainWindow>

class DashboardView;
class Store;

namespace AppMenus {
class Bar;
}

// The dashboard window: the frame with the ten tabs, and the menu bar with the program's
// commands. At least 980 × 720; it opens at 1600 × 1000 where the screen has the room.
// Closing it only hides it.
class DashboardWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 980, minimumHeight = 720;
    static constexpr int defaultWidth = 1600, defaultHeight = 1000;

    DashboardWindow(Store& store, QWidget* parent = nullptr);

    DashboardView* dashboard() const { return view; }
    // Shows the window and brings it to the front.
    void open();

signals:
    // The first time the window is shown.
    void firstShown();
    void closed();

protected:
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    DashboardView* view;
    bool shownOnce = false;
    bool sized = false;
};
