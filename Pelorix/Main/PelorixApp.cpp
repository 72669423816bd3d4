#include "PelorixApp.h"

#include "AppDelegate.h"
#include "Application.h"
#include "CommandLine.h"
#include "ExitGuard.h"
#include "MicMode.h"
#include "SignalRelay.h"
#include "SnapshotRun.h"
#include "Snapshots.h"

#include "config/ConfigStore.h"
#include "config/StorageGuard.h"
#include "platform/FileManager.h"
#include "platform/Http.h"
#include "platform/SessionBus.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "ui/AppTheme.h"
#include "ui/Look.h"
#include "ui/ThemeState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace PelorixApp {

namespace {

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// The look words beside a "--snapshot" word pin the look, whatever the preference says.
void pinLook(const CommandLine::Choice& choice)
{
    if (choice.look)
        if (const std::optional<AppTheme> theme = fromString<AppTheme>(*choice.look))
            ThemeState::shared().pin(*theme);
}

// The offscreen platform says of every window shown that it cannot pass size hints on; a
// picture run has no window manager to pass them to, and prints its own lines alone.
QtMessageHandler qtMessages = nullptr;

void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The offscreen platform's own notes: a picture has no window to hint and needs no
    // runtime folder of the user's.
    if (type == QtWarningMsg &&
        (message == QLatin1StringView("This plugin does not support propagateSizeHints()") ||
         message.startsWith(QLatin1StringView("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    if (qtMessages)
        qtMessages(type, context, message);
}

// Where the window could be shown: Qt aborts without a display, and says why in words that do
// not fit this case.
bool displayKnown()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void printUsage()
{
    printLine(u"Использование: pelorix [--json | --limits | --mic | --snapshot ФАЙЛ [Ш В] "
              "[--tab ВКЛАДКА] | --snapshot-panel ФАЙЛ | --snapshot-issues ФАЙЛ | "
              "--snapshot-tabs ПАПКА [Ш В]] [--demo] [graphite | classic]"_s);
}

// The longest a signalled exit takes: the microphone's clean-up (twice its 6 s grace), the
// children's end and the last watchdog's 3 s.
constexpr int signalledExitMs = 20000;

} // namespace

int main(int argc, char** argv)
{
    // The executable has run the reports itself and blocked Ctrl-C for the microphone.
    const CommandLine::Choice choice = CommandLine::parse(CommandLine::arguments(argc, argv));
    Http::keepTlsLibraryUntilExit();
    // Before Qt or anything else asks for the session bus and no thread runs yet.
    SessionBus::preventAutolaunch();

    // The demonstration writes no file, the readers' caches included.
    if (choice.readOnly)
        StorageGuard::readOnly = true;

    switch (choice.mode) {
    case CommandLine::Mode::mic:
        return MicMode::run(argc, argv);
    case CommandLine::Mode::snapshots: {
        // A logout or Ctrl-C ends the run with the signal's status, its children first.
        ExitGuard::endChildrenOnSignals(2000);
        // No window and no display: the views are drawn offscreen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qtMessages = qInstallMessageHandler(quietOffscreen);
        Snapshots::prepareHeap();
        // The panel and the issue list are drawn at twice the pixels, the dashboard at one.
        if (choice.panel || choice.issues)
            qputenv("QT_SCALE_FACTOR", "2");
        QApplication app(argc, argv);
        // The panel's picture shows the version line as the application's panel does.
        QApplication::setApplicationVersion(QStringLiteral(PELORIX_VERSION));
        installLook(app);
        pinLook(choice);
        SnapshotRun::start(choice);
        const int status = app.exec();
        // A read may still be under way, or a timed-out child in its grace: neither outlives
        // the run nor holds its exit.
        ExitGuard::endChildren(2000);
        ExitGuard::armWatchdog(3000, status);
        return status;
    }
    case CommandLine::Mode::app:
        return runApplication(argc, argv, choice, choice.demo);
    default:
        printUsage();
        return 0;
    }
}

int runApplication(int argc, char** argv, const CommandLine::Choice& choice, bool demo)
{
    if (!displayKnown()) {
        std::fputs("Pelorix: окну негде открыться: не заданы ни DISPLAY, ни WAYLAND_DISPLAY\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Pelorix"_s);
    QApplication::setApplicationVersion(QStringLiteral(PELORIX_VERSION));
    QApplication::setQuitOnLastWindowClosed(
        AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    // A logout signals the program; it ends through the same path as "Выйти". Should the main
    // thread never come back to its events (stuck in a wait of the X library's), the signal
    // still ends the program, its children first, once the exit path has had its time.
    SignalRelay relay({SIGTERM, SIGHUP, SIGINT}, [](int) { QCoreApplication::quit(); });
    relay.endWithin(signalledExitMs, [](int number) { ExitGuard::dieOfSignal(number, 1000); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &AppDelegate::applicationWillTerminate);
    installLook(app);
    pinLook(choice);

    int status = 0;
    {
        Application::Options options;
        options.demo = demo;
        Application application(options);
        application.launch();
        status = QApplication::exec();
        // A logout may signal again while the program ends; the exit keeps its status.
        relay.holdUntilExit();
        // Nothing the program started outlives it, and no read still under way holds the exit:
        // past this point the process ends within a few seconds whatever happens.
        ExitGuard::endChildren(2000);
        ExitGuard::armWatchdog(3000, status);
    }
    return status;
}

Desktop Desktop::live()
{
    Desktop d;
    d.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    d.showItems = [](const QStringList& paths, std::function<void(bool)> done) {
        FileManager::showItems(paths, std::move(done));
    };
    return d;
}

void openConfig(const Desktop& desktop)
{
    const QString config = ConfigStore::url();
    if (QFileInfo(config).isFile()) {
        desktop.openUrl(QUrl::fromLocalFile(config));
        return;
    }
    const QString folder = ConfigStore::directory();
    QDir().mkpath(folder);
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    desktop.showItems({folder}, [openUrl = desktop.openUrl, folderUrl](bool shown) {
        if (!shown)
            openUrl(folderUrl);
    });
}

void refreshAll(Store& store)
{
    store.startMacSample();
    store.refreshRemote();
    store.startFleetRead();
    store.startAIRead();
    store.refreshSubs();
}

void setNoiseSuppression(Store& store, bool on, UserDefaults& defaults)
{
    store.setStationNoiseSuppression(on);
    defaults.setValue(u"stationNoiseSuppression"_s, on);
    store.stationMic().setNoiseSuppression(on);
}

} // namespace PelorixApp
