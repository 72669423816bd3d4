#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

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

// The processes, and the seconds since boot they were read at: the moment their CPU shares
// run to.
struct Reading {
    QList<Process> processes;
    double uptime = 0;
};

// Readings of a proc tree that remember each process's CPU time for the next reading.
// Kernel threads are left out. Any thread may read; readings take turns. This machine's /proc
// is listed again only when a process or thread has started since the last listing.
//
// A reading that cannot see every process (the tree or its uptime cannot be read, or a
// process's files cannot be opened for want of descriptors or memory) gives why instead of a
// shorter list, and the next reading's CPU shares run from the last whole one.
class Sampler {
public:
    Sampler() = default;
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    std::expected<QList<Process>, QString> read(const QString& procRoot = QStringLiteral("/proc"));
    std::expected<Reading, QString> reading(const QString& procRoot = QStringLiteral("/proc"));

private:
    bool seesEveryNewPid(int root);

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
    // The stat files of the busiest processes (64 at most, fewer under a short limit of
    // descriptors) stay open for the next reading:
    // opening and closing one cost as much as reading it. Kept with its entry's inode, so a
    // reused pid opens its own.
    struct Kept {
        quint64 inode = 0;
        int fd = -1;
    };
    QHash<int, Kept> kept;
    QString keptRoot;
    // The entries of the last listing that are no kernel thread, in its order, for readings
    // that need not list again; with the last pid handed out before that listing.
    struct Listed {
        int pid = 0;
        quint64 inode = 0;
    };
    std::vector<Listed> listed;
    std::optional<quint64> listedLastPid;
    int loadFd = -1; // the real /proc's loadavg, kept open
    // The proc mount last checked, and whether it sees every new pid.
    std::optional<std::pair<dev_t, bool>> checkedTree;
};

// The most descriptors a reading opens at once beyond those kept open between readings.
int mostOpenAtOnce();

// /proc through one sampler for the whole run.
std::expected<QList<Process>, QString> list();
std::expected<Reading, QString> reading();

} // namespace Processes
