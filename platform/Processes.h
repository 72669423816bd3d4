#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

// The running processes, read straight from /proc: no child process, about a millisecond.
namespace Processes {

struct Process {
    int pid = 0;
    quint64 rss = 0; // resident bytes
    // Percent of one processor: since the previous reading, or since the process started
    // when the previous reading did not know it.
    double cpu = 0;
    // The executable; argv[0] when its link cannot be read (another user's process), the
    // kernel's task name last.
    QString path;
};

// Readings of a proc tree that remember each process's CPU time for the next reading.
// Kernel threads are left out. Any thread may read; readings take turns.
class Sampler {
public:
    QList<Process> read(const QString& procRoot = QStringLiteral("/proc"));

private:
    struct Seen {
        quint64 started = 0; // clock ticks after boot; tells a reused pid from its old owner
        quint64 ticks = 0;   // user + system time
    };
    std::mutex lock;
    QHash<int, Seen> previous;
    // Kernel threads of the last reading, by pid, with the inode of their /proc entry: a
    // reused pid gets a new entry, so a known pair is not read again.
    QHash<int, quint64> kernelThreads;
    double previousUptime = -1; // no reading yet
};

// /proc through one sampler for the whole run.
QList<Process> list();

} // namespace Processes
