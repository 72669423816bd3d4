#include "platform/Volumes.h"

#include "platform/Unreadable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Volumes {

namespace {

using namespace Qt::StringLiterals;

// File systems that hold no user data of their own.
bool isPseudo(const QByteArray& type)
{
    static const QSet<QByteArray> types = {
        "proc",       "sysfs",       "tmpfs",    "devtmpfs",        "devpts",      "overlay",
        "squashfs",   "cgroup",      "cgroup2",  "mqueue",          "debugfs",     "tracefs",
        "securityfs", "pstore",      "bpf",      "configfs",        "fusectl",     "hugetlbfs",
        "autofs",     "binfmt_misc", "efivarfs", "rpc_pipefs",      "nsfs",        "ramfs",
        "selinuxfs",  "nfsd",        "ecryptfs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs"};
    return types.contains(type);
}

// mountinfo and udev write blanks and other bytes as "\040" (octal) or "\x20" (hex).
QString unescape(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bool ok = false;
            const int byte = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(byte);
                i += 3;
                continue;
            }
        }
        if (text[i] == '\\' && i + 3 < text.size()) {
            bool ok = false;
            const int byte = text.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && byte < 256) {
                out += char(byte);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return QString::fromUtf8(out);
}

QString under(const QString& root, const QString& path)
{
    return QDir::cleanPath(root + u'/' + path);
}

// Device path (as found under root) -> label. `listed` is false when the folder is there but
// could not be listed for want of descriptors or memory.
QHash<QString, QString> labels(const QString& root, bool& listed)
{
    QHash<QString, QString> out;
    const QByteArray path = QFile::encodeName(under(root, u"dev/disk/by-label"_s));
    const int probe = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    listed = probe >= 0 || !Unreadable::isShortage(errno);
    if (probe >= 0)
        ::close(probe);
    const QDir folder(under(root, u"dev/disk/by-label"_s));
    for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files)) {
        if (!link.isSymLink())
            continue;
        const QString name = unescape(link.fileName().toUtf8());
        out.insert(QDir::cleanPath(link.symLinkTarget()), name);
        const QString real = link.canonicalFilePath();
        if (!real.isEmpty())
            out.insert(real, name);
    }
    return out;
}

QString labelOf(const QHash<QString, QString>& labels, const QString& root, const QString& source)
{
    if (labels.isEmpty() || !source.startsWith(u'/'))
        return {};
    const QString device = under(root, source);
    if (const auto it = labels.find(device); it != labels.end())
        return *it;
    const QString real = QFileInfo(device).canonicalFilePath();
    return real.isEmpty() ? QString() : labels.value(real);
}

// A mount as a line of the table gives it, kept until the table or the labels change.
struct Mount {
    QString path;
    QString name;
    QByteArray place; // the mount point under root, as statvfs takes it
};

// Visible mounts of a mount table, in mount order; a later mount on the same place hides the
// earlier one.
QList<Mount> parse(const QString& root, const QByteArray& table, bool& labelsListed)
{
    const QHash<QString, QString> byLabel = labels(root, labelsListed);
    QList<Mount> out;
    for (const QByteArray& line : table.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super
        const QList<QByteArray> f = line.split(' ');
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 5 || dash < 6 || dash + 2 >= f.size())
            continue;
        const QString path = unescape(f[4]);
        if (path != u"/"_s && isPseudo(f[dash + 1]))
            continue;
        out.removeIf([&](const Mount& seen) { return seen.path == path; });
        out.append({path, labelOf(byLabel, root, unescape(f[dash + 2])),
                    QFile::encodeName(under(root, path))});
    }
    return out;
}

// The rest of a file from where it is; absent when it cannot be read.
std::optional<QByteArray> readRest(int fd)
{
    QByteArray out(16384, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == out.size())
            out.resize(out.size() * 2);
        const ssize_t got = ::read(fd, out.data() + size, size_t(out.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        size += got;
    }
    out.truncate(size);
    return out;
}

// What stat tells of the labels' folder: udev adds and removes its links, which moves the
// folder's times. Absent when there is no folder.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{};
    bool operator==(const Stamp& o) const
    {
        return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<Stamp> stampOf(const QByteArray& folder)
{
    struct stat s {};
    if (::stat(folder.constData(), &s) != 0)
        return std::nullopt;
    return Stamp{s.st_dev, s.st_ino, s.st_mtim, s.st_ctim};
}

// A folder changed within the last seconds may change again under the same time: its file
// system's clock ticks coarsely. Such a stamp is not trusted.
bool settled(const std::optional<Stamp>& stamp)
{
    if (!stamp)
        return true;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - stamp->modified.tv_sec >= 2;
}

// One root's parsed mount table. The kernel marks a kept-open proc mountinfo with POLLPRI once
// the mount table changes (proc(5)), so that file is read again only then; any other file (a
// fixture) is read at every call and parsed again only when its text differs.
struct Table {
    QString root;
    QByteArray tablePath, labelsPath;
    int fd = -1;     // the proc mountinfo, kept open
    QByteArray text; // the text parsed, when the file is not kept
    std::optional<Stamp> labels;
    bool labelsSettled = false;
    QList<Mount> mounts;

    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool changedSinceRead(int fd)
{
    pollfd p{fd, POLLPRI, 0};
    int ready;
    do
        ready = ::poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready != 0;
}

// The mounts of `root` as of now; why not when its mount table cannot be read.
std::expected<QList<Mount>, QString> mountsOf(const QString& root)
{
    static std::mutex lock;
    // Roots last asked for, the newest at the back; the program itself asks for one.
    static std::vector<std::unique_ptr<Table>> tables;
    constexpr size_t keepAtMost = 4;

    const std::lock_guard guard(lock);
    auto it =
        std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t->root == root; });
    if (it == tables.end()) {
        if (tables.size() >= keepAtMost)
            tables.erase(tables.begin());
        tables.push_back(std::make_unique<Table>());
        tables.back()->root = root;
        tables.back()->tablePath = QFile::encodeName(under(root, u"proc/self/mountinfo"_s));
        tables.back()->labelsPath = QFile::encodeName(under(root, u"dev/disk/by-label"_s));
        it = tables.end() - 1;
    }
    std::rotate(it, it + 1, tables.end());
    Table& t = *tables.back();
    const auto drop = [&](int error) {
        const QString why = Unreadable::why(QFile::decodeName(t.tablePath), error);
        tables.pop_back();
        return std::unexpected(why);
    };

    // The table's mark is looked at before it is read, and the folder's stamp taken before
    // the folder is listed: a change while reading shows at the next call.
    const bool tableChanged = t.fd < 0 || changedSinceRead(t.fd);
    const auto labels = stampOf(t.labelsPath);
    const bool labelsChanged = !t.labelsSettled || labels != t.labels;
    if (!tableChanged && !labelsChanged)
        return t.mounts;

    std::optional<QByteArray> text;
    if (t.fd >= 0) {
        if (::lseek(t.fd, 0, SEEK_SET) == 0)
            text = readRest(t.fd);
    } else {
        const int fd = ::open(t.tablePath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return drop(errno);
        text = readRest(fd);
        const int error = errno;
        struct statfs fs {};
        if (text && ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC)
            t.fd = fd;
        else
            ::close(fd);
        errno = error;
    }
    if (!text)
        return drop(errno);
    if (t.fd < 0 && !labelsChanged && *text == t.text)
        return t.mounts;
    bool labelsListed = true;
    t.mounts = parse(root, *text, labelsListed);
    t.text = t.fd < 0 ? *text : QByteArray();
    t.labels = labels;
    // Labels missed for want of a descriptor are looked for again at the next call.
    t.labelsSettled = labelsListed && settled(labels);
    return t.mounts;
}

} // namespace

std::expected<QList<Volume>, QString> mounted(const QString& root,
                                              const std::function<bool(QStringView path)>& wanted)
{
    const std::expected<QList<Mount>, QString> mounts = mountsOf(root);
    if (!mounts)
        return std::unexpected(mounts.error());
    // Capacities change all the time: each wanted one is measured anew.
    QList<Volume> out;
    for (const Mount& m : *mounts) {
        if (wanted && !wanted(m.path))
            continue;
        Volume v;
        v.path = m.path;
        v.name = m.name;
        struct statvfs s {};
        if (::statvfs(m.place.constData(), &s) == 0)
            setCapacity(v, s.f_blocks, s.f_bfree, s.f_bavail, s.f_frsize);
        out.append(v);
    }
    return out;
}

void setCapacity(Volume& volume, quint64 blocks, quint64 freeBlocks, quint64 availableBlocks,
                 quint64 fragmentSize)
{
    volume.total = blocks * fragmentSize;
    volume.free = freeBlocks * fragmentSize;
    volume.available = availableBlocks * fragmentSize;
}

bool isExtraPlace(QStringView path)
{
    return path.startsWith(u"/media/") || path.startsWith(u"/run/media/") ||
           path.startsWith(u"/mnt/");
}

std::optional<quint64> totalCapacity(const QString& path)
{
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(path).constData(), &s) != 0)
        return std::nullopt;
    return quint64(s.f_blocks) * s.f_frsize;
}

} // namespace Volumes
