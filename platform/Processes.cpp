#include "platform/Processes.h"

#include "platform/Descriptors.h"
#include "platform/Unreadable.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// The start of an open small file: one read from its beginning, as the kernel hands a proc
// file over whole, and anew at each read. Empty when it cannot be read.
std::string_view readFrom(int fd, char* buf, size_t size)
{
    ssize_t got;
    do
        got = ::pread(fd, buf, size, 0);
    while (got < 0 && errno == EINTR);
    return got > 0 ? std::string_view(buf, size_t(got)) : std::string_view();
}

std::string_view readAt(int dir, const char* name, char* buf, size_t size)
{
    const Fd file(::openat(dir, name, O_RDONLY | O_CLOEXEC));
    return file.fd < 0 ? std::string_view() : readFrom(file.fd, buf, size);
}

// Stat files kept open between readings, for the busiest processes: a machine runs hundreds
// of processes, and the table must also hold every socket and pipe of the program's reads, so
// a short one keeps fewer: 64 under a limit of 2048 or more, 8 under 256.
qsizetype keepAtMost()
{
    return std::clamp<qsizetype>(Descriptors::limit() / 32, 8, 64);
}

// A process's open stat file, a candidate for keeping.
struct Candidate {
    double cpu = 0;
    bool wasKept = false; // open since the last reading
    int pid = 0;
    quint64 inode = 0;
    int fd = -1;
};

// A tie goes to the file already kept, so that idle processes keep theirs and none is opened
// anew. As a heap's order it puts the least busy at the front.
bool busier(const Candidate& a, const Candidate& b)
{
    return a.cpu != b.cpu ? a.cpu > b.cpu : a.wasKept && !b.wasKept;
}

std::optional<quint64> number(std::string_view word)
{
    quint64 value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// The first `N` words of a line of words between single blanks, in one pass; those past the
// line's end are empty.
template <size_t N> std::array<std::string_view, N> words(std::string_view text)
{
    std::array<std::string_view, N> out{};
    for (size_t i = 0, start = 0; i < N && start <= text.size(); ++i) {
        const size_t end = std::min(text.find(' ', start), text.size());
        out[i] = text.substr(start, end - start);
        start = end + 1;
    }
    return out;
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
    // memrchr: string_view::rfind steps back one byte at a time over the whole line.
    const void* last = text.empty() ? nullptr : ::memrchr(text.data(), ')', text.size());
    const size_t open = text.find('('),
                 close = last ? size_t(static_cast<const char*>(last) - text.data())
                              : std::string_view::npos;
    if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
        close + 2 > text.size())
        return std::nullopt;
    // From the state on: state ppid pgrp session tty tpgid flags minflt cminflt majflt
    // cmajflt utime stime cutime cstime priority nice threads itrealvalue starttime vsize
    // rss ...
    std::string_view rest = text.substr(close + 2);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' '))
        rest.remove_suffix(1);
    const auto w = words<22>(rest);
    const auto flags = number(w[6]), user = number(w[11]), system = number(w[12]),
               started = number(w[19]), resident = number(w[21]);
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

// The executable's link, without the mark of a binary replaced while it runs (an upgrade):
// it is still the same program. Empty when the link cannot be read.
QString exeLink(int root, const char* pid)
{
    std::array<char, 32> name;
    std::snprintf(name.data(), name.size(), "%s/exe", pid);
    std::array<char, PATH_MAX + 1> buf;
    const ssize_t length = ::readlinkat(root, name.data(), buf.data(), buf.size());
    if (length <= 0 || size_t(length) >= buf.size())
        return {};
    std::string_view link(buf.data(), size_t(length));
    constexpr std::string_view deleted = " (deleted)";
    if (link.ends_with(deleted))
        link.remove_suffix(deleted.size());
    return text(link);
}

// A link that names no file: a program run from a memory file ("/memfd:name") or any other
// kernel object. Its task name is all there is to show.
bool namesAFile(const QString& link)
{
    return link.startsWith(u'/') && !link.startsWith(u"/memfd:");
}

// `shortage` takes the error when the arguments could not be read for want of descriptors or
// memory.
QString fromArguments(int root, const char* pid, std::string_view name, int& shortage)
{
    std::array<char, 32> file;
    std::snprintf(file.data(), file.size(), "%s/cmdline", pid);
    std::array<char, PATH_MAX + 1> buf;
    errno = 0;
    const std::string_view cmdline = readAt(root, file.data(), buf.data(), buf.size());
    if (cmdline.empty() && Unreadable::isShortage(errno))
        shortage = errno;
    const std::string_view argv0 = cmdline.substr(0, cmdline.find('\0'));
    return text(namesTheProgram(argv0, name) ? argv0 : name);
}

// The number a link reads, as /proc/self does; absent when it reads anything else.
std::optional<quint64> linkedNumber(int dir, const char* name)
{
    std::array<char, 64> buf;
    const ssize_t length = ::readlinkat(dir, name, buf.data(), buf.size());
    if (length <= 0 || size_t(length) >= buf.size())
        return std::nullopt;
    return number(std::string_view(buf.data(), size_t(length)));
}

// A process's file that fails so tells that the process has ended, not that it cannot be read
// for now (no descriptor left, say).
bool ended(int error)
{
    return error == ENOENT || error == ESRCH;
}

// One pid on the NSpid line of our own status: the tree's pid namespace is ours, not an
// ancestor's where our pid may happen to have the same number. Absent when the file cannot be
// read for now.
std::optional<bool> ownNamespace(int root)
{
    std::array<char, 4096> buf;
    errno = 0;
    const std::string_view status = readAt(root, "self/status", buf.data(), buf.size());
    if (status.empty() && Unreadable::isShortage(errno))
        return std::nullopt;
    constexpr std::string_view key = "\nNSpid:\t";
    const size_t at = status.find(key);
    if (at == std::string_view::npos)
        return false;
    const size_t from = at + key.size();
    const size_t end = status.find('\n', from);
    return end != std::string_view::npos &&
           number(status.substr(from, end - from)) == quint64(::getpid());
}

// hidepid= keeps other users' processes out of a proc mount, and one that takes our user comes
// into view under its old pid. A mount that cannot be told apart counts as hiding; absent when
// the table cannot be read for now.
std::optional<bool> hidesProcesses(int root, dev_t device)
{
    const Fd file(::openat(root, "self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return Unreadable::isShortage(errno) ? std::nullopt : std::optional(true);
    std::string table;
    std::array<char, 4096> chunk;
    for (ssize_t got; (got = ::read(file.fd, chunk.data(), chunk.size())) > 0;)
        table.append(chunk.data(), size_t(got));
    const std::string id = std::to_string(major(device)) + ':' + std::to_string(minor(device));
    for (size_t start = 0; start < table.size();) {
        const size_t end = std::min(table.find('\n', start), table.size());
        // "36 25 0:20 / /proc rw,nosuid - proc proc rw,hidepid=invisible"
        const std::string_view line = std::string_view(table).substr(start, end - start);
        start = end + 1;
        if (words<3>(line)[2] != id)
            continue;
        const size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            return true;
        const auto w = words<3>(line.substr(dash + 3));
        if (w[0] != "proc")
            return true;
        for (std::string_view options = w[2]; !options.empty();) {
            const size_t comma = std::min(options.find(','), options.size());
            const std::string_view option = options.substr(0, comma);
            if (option.starts_with("hidepid=") && option != "hidepid=0" && option != "hidepid=off")
                return true;
            options.remove_prefix(std::min(comma + 1, options.size()));
        }
        return false;
    }
    return true;
}

} // namespace

Sampler::~Sampler()
{
    for (const Kept& k : std::as_const(kept))
        ::close(k.fd);
    if (loadFd >= 0)
        ::close(loadFd);
}

// Whether the tree shows this process's own pid namespace with every process in view: only
// then does the last pid handed out, which loadavg gives for our namespace, tell of each new
// entry. Checked once for each proc mount.
bool Sampler::seesEveryNewPid(int root)
{
    if (linkedNumber(root, "self") != quint64(::getpid()))
        return false;
    struct stat tree {};
    if (::fstat(root, &tree) != 0)
        return false;
    if (!checkedTree || checkedTree->first != tree.st_dev) {
        // A file that cannot be read for now is asked again at the next reading.
        const auto own = ownNamespace(root);
        const auto hides = own && *own ? hidesProcesses(root, tree.st_dev) : std::optional(true);
        if (!own || !hides)
            return false;
        checkedTree = {tree.st_dev, *own && !*hides};
    }
    return checkedTree->second;
}

std::expected<QList<Process>, QString> Sampler::read(const QString& procRoot)
{
    auto r = reading(procRoot);
    if (!r)
        return std::unexpected(std::move(r.error()));
    return std::move(r->processes);
}

std::expected<Reading, QString> Sampler::reading(const QString& procRoot)
{
    const std::lock_guard guard(lock);
    if (procRoot != keptRoot) {
        for (const Kept& k : std::as_const(kept))
            ::close(k.fd);
        kept.clear();
        keptRoot = procRoot;
        listed.clear();
        listedLastPid.reset();
        if (loadFd >= 0)
            ::close(loadFd);
        loadFd = -1;
    }
    const Fd root(
        ::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0)
        return std::unexpected(Unreadable::why(procRoot, errno));

    static const long hz = std::max(1L, ::sysconf(_SC_CLK_TCK));
    static const quint64 pageSize = quint64(std::max(1L, ::sysconf(_SC_PAGESIZE)));
    std::array<char, 1024> statBuf, buf;
    // The moment the CPU shares run to: without it no share can be told.
    errno = 0;
    const auto uptimeText = readAt(root.fd, "uptime", buf.data(), buf.size());
    const int uptimeError = errno;
    bool uptimeRead = false;
    const double uptime = QByteArray(uptimeText.data(), qsizetype(uptimeText.size()))
                              .split(' ')
                              .value(0)
                              .toDouble(&uptimeRead);
    if (!uptimeRead || uptime < 0)
        return std::unexpected(
            uptimeText.empty() && uptimeError != 0
                ? Unreadable::why(procRoot + QStringLiteral("/uptime"), uptimeError)
                : procRoot + QStringLiteral("/uptime: не прочитана"));
    const double sincePrevious = previousUptime >= 0 ? uptime - previousUptime : 0;

    // Listing /proc is most of a reading's cost. The fifth field of loadavg is the last pid
    // handed out in our pid namespace, to processes and threads alike: while it stays the
    // same, no entry can have come since the last listing, and the processes it found are
    // read again straight away. Read before the listing, so that a process started while
    // listing moves it past the value kept.
    std::optional<quint64> lastPid;
    if (procRoot == u"/proc" && seesEveryNewPid(root.fd)) {
        if (loadFd < 0)
            loadFd = ::openat(root.fd, "loadavg", O_RDONLY | O_CLOEXEC);
        if (loadFd >= 0) {
            std::string_view load = readFrom(loadFd, buf.data(), buf.size());
            while (!load.empty() && load.back() == '\n')
                load.remove_suffix(1);
            lastPid = number(words<5>(load)[4]);
        }
    }
    const bool listing = !lastPid || lastPid != listedLastPid;

    std::unique_ptr<DIR, int (*)(DIR*)> entries(nullptr, ::closedir);
    if (listing) {
        // The listing owns a descriptor of its own.
        const int listingFd = ::dup(root.fd);
        entries.reset(listingFd >= 0 ? ::fdopendir(listingFd) : nullptr);
        if (!entries) {
            const int error = errno;
            if (listingFd >= 0)
                ::close(listingFd);
            return std::unexpected(Unreadable::why(procRoot, error));
        }
    }
    // The error of the first process whose files could not be opened or read for want of
    // descriptors or memory: the reading then misses it.
    int shortage = 0;

    QList<Process> out;
    QHash<int, Seen> seen;
    QHash<int, quint64> kernel = listing ? QHash<int, quint64>() : kernelThreads;
    std::vector<Listed> found;
    found.reserve(listed.size());
    // The files of the busiest processes so far, the least busy at the front. With the last
    // reading's not reached yet, up to twice keepAtMost are open for a moment.
    std::vector<Candidate> keep;
    const qsizetype keepAtMost = Processes::keepAtMost();
    keep.reserve(keepAtMost);
    // One entry of the tree; those that are no kernel thread and have not ended are found
    // again by a reading that does not list.
    const auto visit = [&](int pid, quint64 inode, const char* name) {
        // Most of a machine's tasks are kernel threads; telling them apart costs an open and a
        // read each. proc numbers each new entry afresh (1 when it could not make one).
        if (inode > 1 && kernelThreads.value(pid) == inode) {
            kernel.insert(pid, inode);
            return;
        }
        // The stat file kept from the last reading, while the entry is the same one.
        int file = -1;
        if (const auto k = kept.constFind(pid); k != kept.cend()) {
            if (inode > 1 && k->inode == inode)
                file = k->fd;
            else
                ::close(k->fd);
            kept.erase(k);
        }
        const bool wasKept = file >= 0;
        if (file < 0) {
            std::array<char, 32> statName;
            std::snprintf(statName.data(), statName.size(), "%s/stat", name);
            file = ::openat(root.fd, statName.data(), O_RDONLY | O_CLOEXEC);
            if (file < 0) {
                if (Unreadable::isShortage(errno) && shortage == 0)
                    shortage = errno;
                if (!ended(errno))
                    found.push_back({pid, inode});
                return;
            }
        }
        errno = 0;
        const std::string_view statText = readFrom(file, statBuf.data(), statBuf.size());
        const int readError = errno;
        if (statText.empty() && Unreadable::isShortage(readError) && shortage == 0)
            shortage = readError;
        const auto stat = parseStat(statText);
        const bool user = stat && !(stat->flags & kernelThreadFlag);
        if (!user) {
            ::close(file);
            if (stat && inode > 1)
                kernel.insert(pid, inode);
            else if (!stat && !ended(readError))
                found.push_back({pid, inode});
            return; // a kernel thread, or ended meanwhile
        }
        found.push_back({pid, inode});

        Process p;
        p.pid = pid;
        p.rss = stat->resident * pageSize;
        Seen now{stat->started, stat->ticks, std::string(stat->name)};
        const auto before = previous.constFind(p.pid);
        const bool same = before != previous.cend() && before->started == now.started;
        if (sincePrevious > 0 && same && before->ticks <= now.ticks) {
            p.cpu = double(now.ticks - before->ticks) / double(hz) / sincePrevious * 100.0;
        } else {
            // As ps does: the average since the process started.
            const double lived = uptime - double(now.started) / double(hz);
            p.cpu = lived > 0 ? double(now.ticks) / double(hz) / lived * 100.0 : 0;
        }
        // A link read once holds while the process runs the program it was read for; an
        // exec renames the task, so a new name reads it again.
        if (same && !before->link.isEmpty() && before->name == now.name)
            now.link = before->link;
        else
            now.link = exeLink(root.fd, name);
        if (now.link.isEmpty())
            p.path = fromArguments(root.fd, name, stat->name, shortage);
        else
            p.path = namesAFile(now.link) ? now.link : text(stat->name);
        seen.insert(p.pid, std::move(now));

        const Candidate candidate{p.cpu, wasKept, p.pid, inode, file};
        if (inode <= 1) {
            ::close(file); // no entry to tell a reused pid by
        } else if (qsizetype(keep.size()) < keepAtMost) {
            keep.push_back(candidate);
            std::push_heap(keep.begin(), keep.end(), busier);
        } else if (busier(candidate, keep.front())) {
            std::pop_heap(keep.begin(), keep.end(), busier);
            ::close(keep.back().fd);
            keep.back() = candidate;
            std::push_heap(keep.begin(), keep.end(), busier);
        } else {
            ::close(file);
        }
        out.append(std::move(p));
    };

    if (listing) {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(entries.get());
            if (!entry) {
                if (errno != 0 && shortage == 0)
                    shortage = errno;
                break;
            }
            const auto pid = number(entry->d_name);
            if (!pid || *pid == 0 || *pid > quint64(INT_MAX))
                continue;
            visit(int(*pid), entry->d_ino, entry->d_name);
        }
        listedLastPid = shortage == 0 ? lastPid : std::nullopt;
    } else {
        // The entries of the last listing that are still there, in its order.
        for (const Listed& l : listed) {
            std::array<char, 16> name{};
            std::to_chars(name.data(), name.data() + name.size() - 1, l.pid);
            visit(l.pid, l.inode, name.data());
        }
    }
    for (const Kept& k : std::as_const(kept))
        ::close(k.fd); // ended
    kept.clear();
    for (const Candidate& c : keep)
        kept.insert(c.pid, {c.inode, c.fd});
    kernelThreads = std::move(kernel);
    listed = std::move(found);
    if (shortage != 0)
        return std::unexpected(Unreadable::why(procRoot, shortage));
    previous = std::move(seen);
    previousUptime = uptime;
    return Reading{out, uptime};
}

namespace {

Sampler& shared()
{
    static Sampler sampler;
    return sampler;
}

} // namespace

int mostOpenAtOnce()
{
    // Files newly kept beside those kept before, the tree, its listing, loadavg, and one
    // process's stat and command line.
    return int(keepAtMost()) + 5;
}

std::expected<QList<Process>, QString> list()
{
    return shared().read();
}

std::expected<Reading, QString> reading()
{
    return shared().reading();
}

} // namespace Processes
