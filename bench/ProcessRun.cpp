/*
 * Runs programs for the benchmarks and measures them. One path times a program from spawn to exit,
 * and timedRuns repeats such a run and reports medians. The other reads the CPU time or memory of
 * a process that is still running from /proc. The rest prepares surroundings: an environment
 * confined to a given home, a virtual X display, and the search for the application's main window
 * on it. Failures come back as values (nullopt, -1, 0 or a display left unset), so callers have to
 * check them.
 */
#include "ProcessRun.h"

#include "Main/DashboardWindow.h"
#include "harness/EndProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double monotonic()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

// An entry of env replaces the inherited one of the same name, and the rest of this process's
// environment is passed on. Each entry must have the form NAME=value. The result is empty unless
// the program exits by itself with status 0.
std::optional<ProcessTimes> timeProcess(const QString& program, const QStringList& arguments,
                                        const QStringList& env)
{
    // Everything is encoded before the clock starts.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    const size_t argc = storage.size();
    QList<QByteArray> names;
    for (const QString& e : env) {
        storage.push_back(e.toLocal8Bit());
        // The '=' stays in the prefix, so PATH= does not also displace PATH_EXTRA=.
        names.append(storage.back().left(storage.back().indexOf('=') + 1));
    }
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (std::none_of(names.begin(), names.end(),
                         [&](const QByteArray& n) { return entry.startsWith(n); }))
            storage.push_back(entry);
    }
    // These arrays only point into storage, which must stay alive and unchanged until the spawn.
    // With two arguments argc is 3: entries 0 to 2 go to argv, the others to envp.
    std::vector<char*> argv, envp;
    for (size_t i = 0; i < storage.size(); ++i)
        (i < argc ? argv : envp).push_back(storage[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const double start = monotonic();
    pid_t pid = 0;
    // No PATH search is made, so the program must be given as a path. The error is the return
    // value, not errno.
    const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (failed)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    // Reaps the child and takes its own usage, which a total over all children would blur.
    if (wait4(pid, &status, 0, &usage) != pid)
        return std::nullopt;
    const double wall = monotonic() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return ProcessTimes{wall, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

double cpuSeconds(qint64 pid, bool children)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The name may itself hold spaces or parentheses, hence the search for the last one. Field n
    // then sits at f[n - 3], so utime, field 14, is f[11].
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3; utime, stime, cutime, cstime are fields 14 to 17.
    if (f.size() < 15)
        return -1;
    double ticks = f[11].toDouble() + f[12].toDouble();
    // These two count only children that have ended and been waited for.
    if (children)
        ticks += f[13].toDouble() + f[14].toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double statusKiB(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a field from matching a longer name that begins the same way.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble();
    return -1;
}

QString programPath()
{
    const QString other = qEnvironmentVariable("PELORIX_PROGRAM");
    return other.isEmpty() ? QStringLiteral(PELORIX_BINARY) : other;
}

QProcessEnvironment homeEnvironment(const QString& home)
{
    const QDir dir(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    // Nothing here creates these sockets, so the program cannot reach the user's own session bus
    // or sound server.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("PULSE_SERVER"),
               QStringLiteral("unix:") + dir.filePath(QStringLiteral("no-pulse")));
    return env;
}

BenchDisplay::BenchDisplay(const QString& screen)
{
    // Without -noreset the server starts over whenever its last client leaves.
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-noreset")});
    // The server picks a free display number and writes it to its standard output. The loop ends
    // when that line arrives, the server is not running, or 15 s have passed.
    QDeadlineTimer up(15000);
    while (server.waitForStarted(5000) && !server.canReadLine() && !up.hasExpired())
        server.waitForReadyRead(200);
    const QByteArray number = server.readLine().trimmed();
    if (!number.isEmpty())
        display = QStringLiteral(":") + QString::fromLatin1(number);
}

BenchDisplay::~BenchDisplay()
{
    endProcess(server);
}

quint32 dashboardWindow(const QString& display)
{
    // Its line of the tree, `0x40000e "Pelorix": ("pelorix" "Pelorix")  1600x1000+0+0  +0+0`;
    // the tray icon's window has the same name but is small.
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), display,
                                            QStringLiteral("-root"), QStringLiteral("-tree")});
    info.waitForFinished(5000);
    for (const QByteArray& line : info.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (!line.contains("\"Pelorix\": (\"pelorix\"") || words.size() < 5)
            continue;
        // In the sample line this is 1600x1000+0+0, the word before the last, and the width read
        // from it is 1600.
        const QByteArray size = words.at(words.size() - 2);
        if (size.left(size.indexOf('x')).toInt() >= DashboardWindow::minimumWidth)
            return words.first().toUInt(nullptr, 16);
    }
    return 0;
}

// Sorts its own copy. The list must not be empty; 1, 2, 3, 10 gives 2.5.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The benchmark must be registered with UseManualTime for the wall time set here to count. One
// failed run ends it without counters.
void timedRuns(benchmark::State& state, const std::function<std::optional<ProcessTimes>()>& run)
{
    QList<double> wall, cpu;
    for (auto _ : state) {
        const std::optional<ProcessTimes> times = run();
        if (!times) {
            state.SkipWithError("the run failed");
            return;
        }
        wall.append(times->wall);
        cpu.append(times->cpu);
        state.SetIterationTime(times->wall);
    }
    state.counters["wall_ms"] = median(wall) * 1e3;
    state.counters["cpu_ms"] = median(cpu) * 1e3;
}
