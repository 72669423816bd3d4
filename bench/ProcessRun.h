#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace benchmark {
class State;
}

// One whole run of a program, its output dropped: wall time from the spawn to the reaped exit,
// and the CPU time the kernel charged to it (user + system, its threads included).
struct ProcessTimes {
    double wall = 0; // s
    double cpu = 0;  // s
};

// Runs `program` with this process's environment, `env` entries ("NAME=value") replacing
// theirs; nothing when it cannot be started or does not exit with 0.
std::optional<ProcessTimes> timeProcess(const QString& program, const QStringList& arguments,
                                        const QStringList& env);

// The CPU seconds the kernel charged to a running process (user + system, its threads included)
// and, with `children`, to its reaped children; -1 when it cannot be read.
double cpuSeconds(qint64 pid, bool children);

// A figure of /proc/PID/status given in kB (VmRSS, VmHWM ...), in KiB; -1 when it cannot be read.
double statusKiB(qint64 pid, const QByteArray& field);

// The program the whole-process benchmarks run: this build's, or the one PELORIX_PROGRAM names,
// so that another build can be measured beside it.
QString programPath();

// This process's environment for the program living in `home`: its settings and caches there,
// the offscreen platform, and no session bus or sound server to reach.
QProcessEnvironment homeEnvironment(const QString& home);

// An X server of the benchmark's own, on the first display number free; ended with the object.
class BenchDisplay {
public:
    explicit BenchDisplay(const QString& screen); // as Xvfb takes it: "1920x1200x24"
    ~BenchDisplay();
    BenchDisplay(const BenchDisplay&) = delete;
    BenchDisplay& operator=(const BenchDisplay&) = delete;

    // ":N"; empty when the server did not come up.
    const QString& name() const { return display; }

private:
    QProcess server;
    QString display;
};

// The dashboard's own window on `display`, 0 while none is shown.
quint32 dashboardWindow(const QString& display);

// The median of `values` (not empty).
double median(QList<double> values);

// Runs `run` once an iteration, its wall time the iteration's; the counters "wall_ms" and
// "cpu_ms" are the medians of its wall and CPU times. A failed run fails the benchmark.
void timedRuns(benchmark::State& state, const std::function<std::optional<ProcessTimes>()>& run);
