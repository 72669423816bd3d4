// How soon a screen reader speaks what a key reaches: the real program with the demonstration
// data on an X server, session bus and accessibility bus of its own (its window 1257 × 720 on a
// 1366 × 768 screen), Debian's Orca reading it headless through speech-dispatcher into a file,
// and the keys pressed through the X server (XTEST, by xdotool), so the program, Qt's
// accessibility bridge and Orca take them as a user's. A walk: Return on the issue pill opens
// the popover on its first row, ↓ the next row, Esc back to the pill; changes of tab, each to be
// heard as the tab strip's focus: Ctrl+3 from the pill, Ctrl+1, Ctrl+PgDn and Ctrl+PgUp from the
// strip, → and ← on it; Tab to the pill and onto the Mac tab's application list, ↓ the next
// application, Ctrl+2 from the list, Ctrl+1 and Tab back to the pill for the next walk. Each key
// waits until Orca has said all it had to say about the one before.
//
// Counters: each key's milliseconds from the key to the words of what it reaches in the speech
// server's file (xdotool's own start, some 10 ms, included), min, median and max over the
// walks, the first walk included; how many times a measured key's words were not said within
// 5 s (…_unheard); and the load average.
#include "ProcessRun.h"
#include "harness/EndProcess.h"
#include "harness/ScreenReader.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int walks = 5;

const QString pill = u"4 проблемы"_s;

// A key, as xdotool names it, and the words that tell Orca has read what it reaches.
struct Key {
    const char* counter; // nothing for a key not measured
    QString name;
    QString words;
};

// A tab as Orca says it when it takes the focus.
QString tab(const QString& title)
{
    return title + u" page tab"_s;
}

const QList<Key> walk = {
    {"return_row", u"Return"_s, u"критичная, Роутер не выходит на связь, роутер Дача не в сети"_s},
    {"down_row", u"Down"_s,
     u"предупреждение, Сервер активно уходит в подкачку, подкачка VPS 57%"_s},
    {"esc_pill", u"Escape"_s, pill},
    {"ctrl_digit_from_pill", u"ctrl+3"_s, tab(u"Серверы"_s)},
    {"ctrl_digit_from_strip", u"ctrl+1"_s, tab(u"MacBook"_s)},
    {"ctrl_pgdn", u"ctrl+Next"_s, tab(u"VPN"_s)},
    {"ctrl_pgup", u"ctrl+Prior"_s, tab(u"MacBook"_s)},
    {"right_on_strip", u"Right"_s, tab(u"VPN"_s)},
    {nullptr, u"Left"_s, tab(u"MacBook"_s)},
    {nullptr, u"Tab"_s, pill},
    {"tab_apps", u"Tab"_s, u"Xcode, 6 процессов, ОЗУ 2,1 ГБ, ЦП 34,2%"_s},
    {"down_app", u"Down"_s, u"Safari, 22 процесса, ОЗУ 1,4 ГБ, ЦП 8,1%"_s},
    {"ctrl_digit_from_list", u"ctrl+2"_s, tab(u"VPN"_s)},
    {nullptr, u"ctrl+1"_s, tab(u"MacBook"_s)},
    {nullptr, u"Tab"_s, pill},
};

} // namespace

// The program with the demonstration data, Orca reading it.
class ReadProgram {
public:
    ReadProgram() : x(u"1366x768x24"_s) { why = start(); }
    ~ReadProgram()
    {
        if (program.state() == QProcess::Running) {
            ::kill(pid_t(program.processId()), SIGTERM);
            program.waitForFinished(10000);
        }
        reader.reset();
        endProcess(launcher);
        endProcess(bus);
    }

    // Empty when the program is up and Orca has read its window; otherwise why not.
    const QString& failure() const { return why; }

    // Whether the dashboard's window has the keyboard's focus, where xdotool's keys go.
    bool focused() const { return xdotool({u"getwindowfocus"_s}).trimmed().toUInt() == window; }

    // Presses `key` through the X server: the milliseconds until Orca says `words`, or nothing
    // within `bound` ms. Returns once Orca has said all it says about it.
    std::optional<double> press(const Key& key, qint64 bound = 20000)
    {
        const qsizetype from = reader->spoken().size();
        QElapsedTimer clock;
        clock.start();
        xdotool({u"key"_s, key.name});
        std::optional<double> after;
        while (!after && clock.elapsed() < bound) {
            if (ScreenReader::says(reader->spoken().mid(from), key.words))
                after = double(clock.nsecsElapsed()) / 1e6;
            else
                QThread::msleep(2);
        }
        quiet();
        return after;
    }

    // What Orca said since `from` characters.
    QString spokenSince(qsizetype from) const { return reader->spoken().mid(from); }
    qsizetype spokenSize() const { return reader->spoken().size(); }

private:
    QString start()
    {
        if (x.name().isEmpty())
            return u"Xvfb did not come up"_s;
        if (!runtime.isValid() || !home.isValid())
            return u"no temporary folder"_s;
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        bus.setStandardErrorFile(QProcess::nullDevice());
        bus.start(u"dbus-daemon"_s,
                  {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s,
                   u"--address=unix:dir="_s + runtime.path()});
        // It prints its address once it listens.
        QByteArray line;
        while (bus.waitForStarted(5000) && !line.contains('\n') && bus.waitForReadyRead(5000))
            line += bus.readAllStandardOutput();
        const QString address = QString::fromUtf8(line).trimmed();
        if (address.isEmpty())
            return u"no session bus"_s;

        // The accessibility bus, its socket in the runtime folder, before anyone asks the
        // session bus for it and has it started a second time.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
        env.insert(u"DISPLAY"_s, x.name());
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        launcher.setProcessEnvironment(env);
        launcher.start(u"/usr/libexec/at-spi-bus-launcher"_s, {u"--launch-immediately"_s});
        {
            QDBusConnection session = QDBusConnection::connectToBus(address, u"reader-bench"_s);
            const QDeadlineTimer deadline(20000);
            while (launcher.waitForStarted(5000) &&
                   !session.interface()->isServiceRegistered(u"org.a11y.Bus"_s) &&
                   !deadline.hasExpired())
                QThread::msleep(50);
            const bool up = session.interface()->isServiceRegistered(u"org.a11y.Bus"_s);
            QDBusConnection::disconnectFromBus(u"reader-bench"_s);
            if (!up)
                return u"the accessibility bus did not come up: scripts/setup installs at-spi2-core"_s;
        }

        reader = std::make_unique<ScreenReader>(x.name(), address, runtime.path());
        if (!reader->failure().isEmpty())
            return reader->failure();

        // As in a user's session: the bridge turns on because a screen reader runs.
        QProcessEnvironment own = homeEnvironment(home.path());
        own.insert(u"DISPLAY"_s, x.name());
        own.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        own.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
        own.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        program.setProcessEnvironment(own);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        program.start(programPath(), {u"--demo"_s});
        if (!program.waitForStarted(10000))
            return u"the program did not start"_s;
        const QDeadlineTimer shown(30000);
        while (!(window = dashboardWindow(x.name())) && !shown.hasExpired())
            QThread::msleep(100);
        if (!window)
            return u"the window did not come up"_s;
        // Orca tells of the window once it has found it: the tab strip has the focus.
        const QDeadlineTimer read(60000);
        while (!ScreenReader::says(reader->spoken(), u"MacBook"_s) && !read.hasExpired())
            QThread::msleep(50);
        if (!ScreenReader::says(reader->spoken(), u"MacBook"_s))
            return u"Orca did not read the window:\n"_s + reader->spoken();
        quiet();
        return {};
    }

    // Until Orca has said nothing for half a second (10 s at most).
    void quiet() const
    {
        const QDeadlineTimer bound(10000);
        qsizetype size = reader->spoken().size();
        QElapsedTimer still;
        still.start();
        while (still.elapsed() < 500 && !bound.hasExpired()) {
            QThread::msleep(20);
            if (const qsizetype now = reader->spoken().size(); now != size) {
                size = now;
                still.restart();
            }
        }
    }

    QByteArray xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, x.name());
        tool.setProcessEnvironment(env);
        tool.start(u"xdotool"_s, arguments);
        tool.waitForFinished(5000);
        return tool.readAllStandardOutput();
    }

    BenchDisplay x;
    QTemporaryDir runtime;
    QTemporaryDir home;
    QProcess bus;
    QProcess launcher;
    std::unique_ptr<ScreenReader> reader;
    QProcess program;
    quint32 window = 0;
    QString why;
};

static void BM_ReaderSpeaksTheFocusedRow(benchmark::State& state)
{
    for (auto _ : state) {
        ReadProgram run;
        if (!run.failure().isEmpty()) {
            state.SkipWithError(run.failure().toStdString().c_str());
            return;
        }
        // From the tab strip to the pill, where each walk starts and ends.
        if (!run.focused() || !run.press({nullptr, u"Tab"_s, pill})) {
            state.SkipWithError("the window has not the keyboard's focus, or the pill is not read");
            return;
        }
        QHash<QString, QList<double>> times;
        QHash<QString, int> unheard;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < walks; ++i) {
            if (!run.focused()) {
                state.SkipWithError("the window has lost the keyboard's focus");
                return;
            }
            for (const Key& key : walk) {
                const qsizetype from = run.spokenSize();
                const std::optional<double> ms = run.press(key, 5000);
                if (!ms && key.counter) {
                    ++unheard[QString::fromLatin1(key.counter)];
                    continue;
                }
                if (!ms) {
                    const QString what = key.name + u": «"_s + key.words +
                                         u"» is not said; Orca said:\n"_s + run.spokenSince(from);
                    state.SkipWithError(what.toStdString().c_str());
                    return;
                }
                if (key.counter)
                    times[QString::fromLatin1(key.counter)].append(*ms);
            }
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        for (auto it = times.cbegin(); it != times.cend(); ++it) {
            const std::string name = it.key().toStdString();
            state.counters[name + "_min_ms"] = *std::min_element(it->begin(), it->end());
            state.counters[name + "_median_ms"] = median(*it);
            state.counters[name + "_max_ms"] = *std::max_element(it->begin(), it->end());
        }
        for (auto it = unheard.cbegin(); it != unheard.cend(); ++it)
            state.counters[it.key().toStdString() + "_unheard"] = *it;
        double load[3] = {};
        if (::getloadavg(load, 3) > 0)
            state.counters["load_average"] = load[0];
    }
}
BENCHMARK(BM_ReaderSpeaksTheFocusedRow)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
