#include "platform/Processes.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <memory>
#include <optional>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace Processes {

namespace {

constexpr unsigned long kernelThreadFlag = 0x00200000; // PF_KTHREAD in the flags of stat

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int fd) : fd(fd) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The start of a small file below `dir`: one read, as the kernel hands a proc file over
// whole. Empty when it cannot be read.
std::string_view readAt(int dir, const char* name, char* buf, size_t size)
{
    const Fd file(::openat(dir, name, O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return {};
    ssize_t got;
    do
        got = ::read(file.fd, buf, size);
    while (got < 0 && errno == EINTR);
    return got > 0 ? std::string_view(buf, size_t(got)) : std::string_view();
}

std::optional<quint64> number(std::string_view word)
{
    quint64 value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// The `index`-th word (from 0) of a line of words between single blanks.
std::string_view word(std::string_view text, size_t index)
{
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find(' ', start), text.size());
        if (index == 0)
            return text.substr(start, end - start);
        if (end >= text.size())
            return {};
        start = end + 1;
        --index;
    }
}

// "pid (name) state ppid ..."; the name may hold blanks and parentheses, so it ends at the
// last ")".
struct Stat {
    std::string_view name;
    unsigned long flags = 0;
    quint64 ticks = 0;
    quint64 started = 0;
    quint64 resident = 0; // pages
};

std::optional<Stat> parseStat(std::string_view text)
{
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
        close + 2 > text.size())
        return std::nullopt;
    // From the state on: state ppid pgrp session tty tpgid flags minflt cminflt majflt
    // cmajflt utime stime cutime cstime priority nice threads itrealvalue starttime vsize
    // rss ...
    std::string_view rest = text.substr(close + 2);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' '))
        rest.remove_suffix(1);
    const auto flags = number(word(rest, 6)), user = number(word(rest, 11)),
               system = number(word(rest, 12)), started = number(word(rest, 19)),
               resident = number(word(rest, 21));
    if (!flags || !user || !system || !started || !resident)
        return std::nullopt;
    return Stat{text.substr(open + 1, close - open - 1), (unsigned long)(*flags), *user + *system,
                *started, *resident};
}

QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// argv[0] counts only as an absolute path whose file name starts as the task name does (the
// kernel names a task after its executable's file, cut to 15 bytes); anything else is a title
// the program wrote over its arguments, such as "sshd: user@pts/0" or "-bash".
bool namesTheProgram(std::string_view argv0, std::string_view name)
{
    if (!argv0.starts_with('/'))
        return false;
    return argv0.substr(argv0.rfind('/') + 1).starts_with(name);
}

QString executable(int dir, std::string_view name)
{
    std::array<char, PATH_MAX + 1> buf;
    const ssize_t length = ::readlinkat(dir, "exe", buf.data(), buf.size());
    if (length > 0 && size_t(length) < buf.size()) {
        std::string_view link(buf.data(), size_t(length));
        // A binary replaced while it runs (an upgrade) is still the same program.
        constexpr std::string_view deleted = " (deleted)";
        if (link.ends_with(deleted))
            link.remove_suffix(deleted.size());
        return text(link);
    }
    const std::string_view cmdline = readAt(dir, "cmdline", buf.data(), buf.size());
    const std::string_view argv0 = cmdline.substr(0, cmdline.find('\0'));
    return text(namesTheProgram(argv0, name) ? argv0 : name);
}

} // namespace

QList<Process> Sampler::read(const QString& procRoot)
{
    const std::lock_guard guard(lock);
    const Fd root(::open(QFile::encodeName(procRoot).constData(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0)
        return {};
    // The listing owns a descriptor of its own.
    const int listingFd = ::dup(root.fd);
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(
        listingFd >= 0 ? ::fdopendir(listingFd) : nullptr, ::closedir);
    if (!entries) {
        if (listingFd >= 0)
            ::close(listingFd);
        return {};
    }

    static const long hz = std::max(1L, ::sysconf(_SC_CLK_TCK));
    static const quint64 pageSize = quint64(std::max(1L, ::sysconf(_SC_PAGESIZE)));
    std::array<char, 1024> statBuf, buf;
    const auto uptimeText = readAt(root.fd, "uptime", buf.data(), buf.size());
    const double uptime = QByteArray(uptimeText.data(), qsizetype(uptimeText.size()))
                              .split(' ')
                              .value(0)
                              .toDouble();
    const double sincePrevious = previousUptime >= 0 ? uptime - previousUptime : 0;

    QList<Process> out;
    QHash<int, Seen> seen;
    QHash<int, quint64> kernel;
    while (const dirent* entry = ::readdir(entries.get())) {
        const auto pid = number(entry->d_name);
        if (!pid || *pid == 0 || *pid > quint64(INT_MAX))
            continue;
        // Most of a machine's tasks are kernel threads; telling them apart costs two opens and
        // a read each. proc numbers each new entry afresh (1 when it could not make one).
        const quint64 inode = entry->d_ino;
        if (inode > 1 && kernelThreads.value(int(*pid)) == inode) {
            kernel.insert(int(*pid), inode);
            continue;
        }
        const Fd dir(::openat(root.fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.fd < 0)
            continue; // ended meanwhile
        const auto stat = parseStat(readAt(dir.fd, "stat", statBuf.data(), statBuf.size()));
        if (stat && (stat->flags & kernelThreadFlag) && inode > 1)
            kernel.insert(int(*pid), inode);
        if (!stat || (stat->flags & kernelThreadFlag))
            continue;

        Process p;
        p.pid = int(*pid);
        p.rss = stat->resident * pageSize;
        const Seen now{stat->started, stat->ticks};
        const auto before = previous.constFind(p.pid);
        if (sincePrevious > 0 && before != previous.cend() && before->started == now.started &&
            before->ticks <= now.ticks) {
            p.cpu = double(now.ticks - before->ticks) / double(hz) / sincePrevious * 100.0;
        } else {
            // As ps does: the average since the process started.
            const double lived = uptime - double(now.started) / double(hz);
            p.cpu = lived > 0 ? double(now.ticks) / double(hz) / lived * 100.0 : 0;
        }
        p.path = executable(dir.fd, stat->name);
        seen.insert(p.pid, now);
        out.append(std::move(p));
    }
    previous = std::move(seen);
    kernelThreads = std::move(kernel);
    previousUptime = uptime;
    return out;
}

QList<Process> list()
{
    static Sampler sampler;
    return sampler.read();
}

} // namespace Processes
