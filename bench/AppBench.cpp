// The application at rest: the real program, with the demonstration data or a new user's, on
// its own Xvfb for 60 s, its dashboard in view and then closed beside the tray icon (CPU time, its children's
// included, and peak resident memory, beside `top -b -d 3` over the same seconds as the peer, with the
// load average); the main-thread time of one full redraw of the
// dashboard; and what the main thread does at rest, event by event.
#include "Main/Application.h"
#include "Main/DashboardPages.h"
#include "Main/DashboardWindow.h"
#include "ProcessRun.h"
#include "store/Store.h"
#include "ui/DashboardView.h"
#include "ui/Look.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMap>
#include <QMetaEnum>
#include <QPaintEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <sys/resource.h>
#include <typeinfo>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

// The program with the demonstration data on an X server of its own, its window up.
class IdleProgram {
public:
    // With `tray`, a stand-in tray manager holds the screen's tray selection, so the program
    // keeps running beside its icon once its window is closed. Without `demo`, it reads this
    // machine for a new user, whose home holds nothing.
    IdleProgram(bool tray, bool demo) : x(u"1920x1200x24"_s), display(x.name())
    {
        if (display.isEmpty())
            return;

        QProcessEnvironment env = homeEnvironment(home.path());
        env.insert(u"DISPLAY"_s, display);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        program.setProcessEnvironment(env);
        if (tray)
            holdTraySelection();
        program.start(programPath(), demo ? QStringList{u"--demo"_s} : QStringList{});
        if (!program.waitForStarted(10000))
            return;
        QDeadlineTimer shown(30000);
        while (!dashboardWindow(display) && !shown.hasExpired())
            QThread::msleep(200);
        // The start's readings and first drawing are not the rest being measured.
        QThread::sleep(5);
        ready = program.state() == QProcess::Running && !shown.hasExpired();
    }
    ~IdleProgram()
    {
        if (program.state() == QProcess::Running) {
            ::kill(pid_t(program.processId()), SIGTERM);
            program.waitForFinished(10000);
        }
        if (x11)
            xcb_disconnect(x11);
    }

    // Asks the dashboard window to close, as its close button does.
    void closeWindow()
    {
        const xcb_window_t window = dashboardWindow(display);
        if (!window)
            return;
        xcb_connection_t* c = connection();
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(c);
        QThread::sleep(2);
    }

    // CPU share of one core and peak memory over `seconds`, beside the share `top -b -d 3`
    // takes over the same seconds: a tool that also reads every process each 3 s, the peer.
    bool measure(benchmark::State& state, int seconds)
    {
        QProcess top;
        QProcessEnvironment topEnv = QProcessEnvironment::systemEnvironment();
        topEnv.insert(u"HOME"_s, home.path()); // no one's own top settings
        top.setProcessEnvironment(topEnv);
        top.setStandardOutputFile(QProcess::nullDevice());
        top.start(u"top"_s, {u"-b"_s, u"-d"_s, u"3"_s});
        top.waitForStarted(5000);
        QThread::msleep(500); // its start, which reads everything once, is not its rest
        const qint64 pid = program.processId(), topPid = top.processId();
        const double before = cpuSeconds(pid, true), topBefore = cpuSeconds(topPid, false);
        QElapsedTimer clock;
        clock.start();
        QThread::sleep(seconds);
        const double after = cpuSeconds(pid, true), topAfter = cpuSeconds(topPid, false);
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        top.kill();
        top.waitForFinished(5000);
        if (before < 0 || after < 0 || program.state() != QProcess::Running)
            return false;
        state.SetIterationTime(wall);
        const double own = (after - before) / wall * 100.0;
        state.counters["cpu_percent_of_core"] = own;
        state.counters["peak_rss_MiB"] = statusKiB(pid, "VmHWM") / 1024;
        if (topBefore >= 0 && topAfter >= 0) {
            const double peer = (topAfter - topBefore) / wall * 100.0;
            state.counters["top_cpu_percent_of_core"] = peer;
            if (peer > 0)
                state.counters["ratio_to_top"] = own / peer;
        }
        double load[3] = {};
        if (::getloadavg(load, 3) > 0)
            state.counters["load_average"] = load[0];
        return true;
    }

    bool ready = false;

private:
    xcb_connection_t* connection()
    {
        if (!x11)
            x11 = xcb_connect(display.toLatin1().constData(), nullptr);
        return x11;
    }
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection(), xcb_intern_atom(connection(), false, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }
    // Owns _NET_SYSTEM_TRAY_S0 and says so, as a tray does; dock requests go unanswered.
    void holdTraySelection()
    {
        xcb_connection_t* c = connection();
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t owner = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(c, owner, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager = {};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = screen->root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = owner;
        xcb_send_event(c, false, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
        xcb_flush(c);
    }

    BenchDisplay x;
    QString display;
    QTemporaryDir home;
    QProcess program;
    xcb_connection_t* x11 = nullptr;
};

// At rest with the dashboard in view, the demonstration (argument 0: nothing is read) or a new
// user's (1: the Mac is sampled every 3 s and the page follows).
static void BM_AppIdleWindowInView(benchmark::State& state)
{
    for (auto _ : state) {
        IdleProgram run(false, state.range(0) == 0);
        if (!run.ready || !run.measure(state, 60))
            state.SkipWithError("the program did not come up or ended early");
    }
}
BENCHMARK(BM_AppIdleWindowInView)->ArgName("own")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// At rest beside its tray icon, the dashboard window closed, the demonstration or a new user's
// (a Mac sample every 30 s).
static void BM_AppIdleWindowClosed(benchmark::State& state)
{
    for (auto _ : state) {
        IdleProgram run(true, state.range(0) == 0);
        if (!run.ready) {
            state.SkipWithError("the program did not come up");
            continue;
        }
        run.closeWindow();
        if (!run.measure(state, 60))
            state.SkipWithError("the program ended early");
    }
}
BENCHMARK(BM_AppIdleWindowClosed)->ArgName("own")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// One full redraw of the dashboard window (the mac tab, the demonstration data), painted on
// the main thread into the window's backing store.
static void BM_DashboardFullRedraw(benchmark::State& state)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_s).toUtf8());
    installLook(*qApp);
    {
        Store store;
        store.loadDemo();
        DashboardView::Options options;
        options.pages = dashboardPages(store);
        DashboardView view(store, std::move(options));
        view.resize(1600, 1000);
        view.show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        for (auto _ : state)
            view.repaint();
    }
    qputenv("HOME", oldHome);
}
BENCHMARK(BM_DashboardFullRedraw)->Unit(benchmark::kMillisecond);

namespace {

qint64 threadNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Counts and times, by kind and by receiver, the paints, layout passes, timer firings, queued
// calls and window updates of the main thread. Each is timed, in CPU time of the thread, by
// sending it on from here, past this filter, and stopping the original; a window update's
// time holds its paints'.
class EventCount : public QObject {
public:
    struct Tally {
        qint64 count = 0;
        qint64 ns = 0;
        qint64 pixels = 0; // of the paints' regions
    };

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event == passing)
            return false;
        QString kind;
        switch (event->type()) {
        case QEvent::Paint:
            kind = u"paint"_s;
            break;
        case QEvent::LayoutRequest:
            kind = u"layout"_s;
            break;
        case QEvent::Timer:
            kind = u"timer"_s;
            break;
        case QEvent::UpdateRequest:
            kind = u"window update"_s;
            break;
        case QEvent::MetaCall:
            kind = u"queued call"_s;
            break;
        default:
            // Everything else the loop delivers, by its type, when nothing counted holds it.
            if (passing)
                return false;
            kind = QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type()));
            if (kind.isEmpty())
                kind = u"event "_s + QString::number(event->type());
        }
        // Named first: a receiver may be gone when its event returns.
        const QString name = kind + u' ' + nameOf(watched);
        const qint64 start = threadNs();
        QEvent* const outer = std::exchange(passing, event);
        QCoreApplication::sendEvent(watched, event);
        passing = outer;
        const qint64 ns = threadNs() - start;
        qint64 pixels = 0;
        if (event->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(r.width()) * r.height();
        for (Tally* t : {&totals[kind], &by[name]}) {
            ++t->count;
            t->ns += ns;
            t->pixels += pixels;
        }
        return true;
    }

    // The receiver's class; for a QTimer, the class of the object it belongs to.
    static QString nameOf(QObject* o)
    {
        QString name = classOf(o);
        if (qobject_cast<QTimer*>(o) && o->parent())
            name += u" of "_s + classOf(o->parent());
        return name;
    }
    static QString classOf(QObject* o)
    {
        // Demangled once per class: the count should cost the thread little of what it counts.
        static QHash<const std::type_info*, QString> names;
        const std::type_info* type = &typeid(*o);
        if (auto it = names.constFind(type); it != names.constEnd())
            return *it;
        char* plain = abi::__cxa_demangle(type->name(), nullptr, nullptr, nullptr);
        const QString name = QString::fromLatin1(plain ? plain : type->name());
        free(plain);
        return *names.insert(type, name);
    }

    inline static const QStringList counted = {u"paint"_s, u"layout"_s, u"timer"_s,
                                               u"window update"_s, u"queued call"_s};
    QMap<QString, Tally> totals, by;

private:
    QEvent* passing = nullptr; // the event being sent on, which this filter lets by
};

} // namespace

// CPU seconds of the whole process with its ended children.
double processSeconds()
{
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

// What the dashboard does at rest, in this process on the offscreen platform: the
// application with a new user's data (the demonstration reads nothing), its window in view
// (or, with the argument 1, hidden), counted for a minute after the start has settled: events
// and their milliseconds per minute, the CPU share of the main thread and of the process. The
// label lists the receivers that took longest, with their events and milliseconds per minute.
static void BM_AppAtRestEventsPerMinute(benchmark::State& state)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_s).toUtf8());
    installLook(*qApp);
    for (auto _ : state) {
        Application app({.demo = false, .tray = false});
        app.launch();
        auto wait = [](int ms) {
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        };
        wait(8000);
        if (state.range(0))
            app.window()->hide();
        wait(2000);
        EventCount count;
        qApp->installEventFilter(&count);
        QElapsedTimer clock;
        clock.start();
        const qint64 thread0 = threadNs();
        const double process0 = processSeconds();
        wait(60000);
        const double thread = double(threadNs() - thread0) / 1e9;
        const double process = processSeconds() - process0;
        qApp->removeEventFilter(&count);
        const double seconds = double(clock.nsecsElapsed()) / 1e9, minutes = seconds / 60;
        state.SetIterationTime(seconds);
        state.counters["main_thread_cpu_percent"] = thread / seconds * 100;
        state.counters["process_cpu_percent"] = process / seconds * 100;
        EventCount::Tally others;
        for (auto it = count.totals.cbegin(); it != count.totals.cend(); ++it) {
            if (!EventCount::counted.contains(it.key())) {
                others.count += it->count;
                others.ns += it->ns;
                continue;
            }
            const std::string kind = it.key().toStdString();
            state.counters[kind + "s"] = double(it->count) / minutes;
            state.counters[kind + "_ms"] = double(it->ns) / 1e6 / minutes;
            if (it->pixels)
                state.counters[kind + "_kpx"] = double(it->pixels) / 1000 / minutes;
        }
        state.counters["other events"] = double(others.count) / minutes;
        state.counters["other events_ms"] = double(others.ns) / 1e6 / minutes;
        QList<std::pair<qint64, QString>> busiest;
        for (auto it = count.by.cbegin(); it != count.by.cend(); ++it)
            busiest.append({it->ns, it.key()});
        std::sort(busiest.begin(), busiest.end(), std::greater<>());
        const auto perMinute = [&](qint64 n, double unit) {
            return QString::number(double(n) / unit / minutes, 'f', unit > 1e3 ? 1 : 0);
        };
        QStringList top;
        for (const auto& [ns, what] : busiest.mid(0, 40)) {
            const EventCount::Tally& t = count.by[what];
            top << what + u' ' + perMinute(t.count, 1) + u" in "_s + perMinute(ns, 1e6) + u" ms"_s;
            if (t.pixels)
                top.last() += u" over "_s + perMinute(t.pixels, 1e3) + u" kpx"_s;
        }
        state.SetLabel(top.join(u", "_s).toStdString());
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}
BENCHMARK(BM_AppAtRestEventsPerMinute)
    ->ArgName("hidden")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
