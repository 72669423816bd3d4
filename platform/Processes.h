#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <string>

// The running processes, read straight from /proc: no child process, a few microseconds each.
namespace Processes {

struct Process {
    int pid = 0;
    quint64 rss = 0; // resident bytes
    // Percent of one processor: since the previous reading, or since the process started
    // when the previous reading did not know it.
    double cpu = 0;
    // The executable; argv[0] when its link cannot be read (another user's process), the
    // kernel's task name last, and when the link names no file (a memory file).
    QString path;
};

// Readings of a proc tree that remember each process's CPU time for the next reading.
// Kernel threads are left out. Any thread may read; readings take turns.
class Sampler {
public:
    Sampler() = default;
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    QList<Process> read(const QString& procRoot = QStringLiteral("/proc"));

private:
    struct Seen {
        quint64 started = 0; // clock ticks after boot; tells a reused pid from its old owner
        quint64 ticks = 0;   // user + system time
        std::string name;    // the task's
        QString link;        // the executable's link; empty when it could not be read
    };
    std::mutex lock;
    QHash<int, Seen> previous;
    // Kernel threads of the last reading, by pid, with the inode of their /proc entry: a
    // reused pid gets a new entry, so a known pair is not read again.
    QHash<int, quint64> kernelThreads;
    double previousUptime = -1; // no reading yet
    // The stat files of the busiest processes (64 at most) stay open for the next reading:
    // opening and closing one cost as much as reading it. Kept with its entry's inode, so a
    // reused pid opens its own.
    struct Kept {
        quint64 inode = 0;
        int fd = -1;
    };
    QHash<int, Kept> kept;
    QString keptRoot;
};

// /proc through one sampler for the whole run.
QList<Process> list();

} // namespace Processes
