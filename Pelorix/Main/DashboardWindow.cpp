/*
 * Holds the dashboard view as the central widget and reports its first showing and each close
 * through signals. The Application starts the Store on firstShown and decides on closed whether to
 * quit.
 */
#include "DashboardWindow.h"

#include "DashboardPages.h"
#include "ui/DashboardView.h"
#include "ui/Look.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

DashboardWindow::DashboardWindow(Store& store, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(u"Pelorix"_s);
    setObjectName(u"main"_s);
    setMinimumSize(minimumWidth, minimumHeight);
    DashboardView::Options options;
    options.pages = dashboardPages(store);
    view = new DashboardView(store, std::move(options));
    setCentralWidget(view);
    crossFadeLookChanges(this);
}

void DashboardWindow::open()
{
    // Sized on the first open only, so a size the user sets later survives closing and reopening.
    if (!sized) {
        // The designed size, where the screen has room for it with a margin.
        sized = true;
        QSize size(defaultWidth, defaultHeight);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // With 1920 by 1080 available, the room is 1766 by 994 and the window opens at 1600 by
            // 994; the minimum size wins on smaller screens.
            const QSize room = screen->availableGeometry().size() * 0.92;
            size = size.boundedTo(room).expandedTo(minimumSize());
        }
        resize(size);
    }
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void DashboardWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shownOnce) {
        shownOnce = true;
        emit firstShown();
    }
}

void DashboardWindow::closeEvent(QCloseEvent* event)
{
    // Accepted: the window hides, and the program goes on beside its tray icon.
    QMainWindow::closeEvent(event);
    emit closed();
}
