#include "Application.h"

#include "AppDelegate.h"
#include "DashboardWindow.h"
#include "PelorixApp.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "ui/MenuBarLabel.h"
#include "ui/MenuBarPanel.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// A click on the tray icon while the panel is open closes the panel first; the icon's own
// activation follows within this time and must not open it again.
constexpr qint64 reopenGuardMs = 300;

// A dashboard window in view: wider than 500, shown, and not covered up entirely.
bool dashboardInView()
{
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow* w) {
        return w->width() > 500 && w->isVisible() && w->isExposed();
    });
}

// Hides the panel's popup when it closes, and remembers when.
class PanelWatcher : public QObject {
public:
    PanelWatcher(QElapsedTimer& closed, QObject* parent) : QObject(parent), closed(closed) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            closed.start();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& closed;
};

} // namespace

Application::Application(Options o)
    : options(std::move(o)), defaults(options.defaults ? *options.defaults : UserDefaults::shared())
{
    state = std::make_unique<Store>(options.services ? options.services()
                                    : options.demo ? Store::Services::demo()
                                                   : Store::Services::live());
    if (options.demo)
        state->loadDemo();
    state->setWindowInView(dashboardInView);

    dashboard = new DashboardWindow(*state);
    bar = new AppMenus::Bar(dashboard->menuBar(), *state,
                            {[this](AppMenus::Command c, bool checked) { run(c, checked); }}, this);
    connect(dashboard, &DashboardWindow::firstShown, this, [this] {
        state->start();
        state->initLaunchAtLogin();
    });
    connect(dashboard, &DashboardWindow::closed, this, [this] {
        // Without a tray icon nothing would be left to bring the window back.
        if (!tray || !QSystemTrayIcon::isSystemTrayAvailable())
            QCoreApplication::quit();
    });

    menuPanel = new MenuBarPanel(*state, [this] {
        menuPanel->hide();
        openWindow();
    });
    menuPanel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    menuPanel->setWindowTitle(u"Pelorix"_s);
    menuPanel->installEventFilter(new PanelWatcher(panelClosed, this));
    connect(menuPanel, &MenuBarPanel::resized, this, [this] {
        if (menuPanel->isVisible())
            placePanel();
    });

    if (options.tray && QSystemTrayIcon::isSystemTrayAvailable()) {
        tray = new MenuBarLabel(*state, this);
        connect(tray, &MenuBarLabel::activated, this, &Application::togglePanel);
    } else if (options.tray) {
        systemLog(u"Pelorix: области уведомлений нет, программа работает с одним окном"_s);
    }
}

Application::~Application()
{
    // Everything that reads the Store goes before it.
    delete tray;
    delete bar;
    delete menuPanel;
    delete dashboard;
}

void Application::launch()
{
    if (tray)
        tray->show();
    // The label's first appearance: start, and open the window once per run.
    state->start();
    if (!windowOpened) {
        windowOpened = true;
        openWindow();
    }
}

void Application::openWindow()
{
    dashboard->open();
}

void Application::togglePanel()
{
    if (menuPanel->isVisible()) {
        menuPanel->hide();
        return;
    }
    if (panelClosed.isValid() && panelClosed.elapsed() < reopenGuardMs)
        return;
    menuPanel->refresh();
    menuPanel->adjustSize();
    placePanel();
    menuPanel->show();
    menuPanel->activateWindow();
}

// Under the icon when the tray is at the top of the screen, above it otherwise; where the
// tray tells no place, at the pointer. Always inside the screen.
void Application::placePanel()
{
    const QSize size = menuPanel->sizeHint();
    QRect anchor = tray ? tray->trayIcon()->geometry() : QRect();
    if (!anchor.isValid())
        anchor = QRect(QCursor::pos(), QSize(1, 1));
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(QPoint(), size);
    const bool top = anchor.center().y() < room.center().y();
    QPoint at(anchor.center().x() - size.width() / 2,
              top ? anchor.bottom() + 6 : anchor.top() - 6 - size.height());
    at.setX(std::clamp(at.x(), room.left() + 4, std::max(room.left() + 4, room.right() - 4 - size.width())));
    at.setY(std::clamp(at.y(), room.top() + 4, std::max(room.top() + 4, room.bottom() - 4 - size.height())));
    menuPanel->setGeometry(QRect(at, size));
}

void Application::run(AppMenus::Command command, bool checked)
{
    using AppMenus::Command;
    Store& s = *state;
    switch (command) {
    case Command::stationInput:
        s.setStationDefaultInput(checked);
        break;
    case Command::noiseSuppression:
        PelorixApp::setNoiseSuppression(s, checked, defaults);
        break;
    case Command::launchAtLogin:
        s.setLaunchAtLogin(checked);
        break;
    case Command::telegramAlerts:
        s.setTelegramAlerts(checked);
        break;
    case Command::testMessage:
        s.sendTestMessage();
        break;
    case Command::editConfig:
        PelorixApp::openConfig();
        break;
    case Command::reloadConfig:
        s.reloadConfig();
        break;
    case Command::quit:
        QCoreApplication::quit();
        break;
    case Command::refresh:
        PelorixApp::refreshAll(s);
        break;
    }
}
