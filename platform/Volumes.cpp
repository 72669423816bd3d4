#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/statvfs.h>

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

// Device path (as found under root) -> label.
QHash<QString, QString> labels(const QString& root)
{
    QHash<QString, QString> out;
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

} // namespace

QList<Volume> mounted(const QString& root, const std::function<bool(QStringView path)>& wanted)
{
    QFile file(under(root, u"proc/self/mountinfo"_s));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QHash<QString, QString> byLabel = labels(root);

    QList<Volume> out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super
        const QList<QByteArray> f = line.split(' ');
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 5 || dash < 6 || dash + 2 >= f.size())
            continue;
        const QString path = unescape(f[4]);
        const QByteArray type = f[dash + 1];
        if ((path != u"/"_s && isPseudo(type)) || (wanted && !wanted(path)))
            continue;
        Volume v;
        v.path = path;
        v.name = labelOf(byLabel, root, unescape(f[dash + 2]));
        struct statvfs s {};
        if (::statvfs(QFile::encodeName(under(root, path)).constData(), &s) == 0)
            setCapacity(v, s.f_blocks, s.f_bfree, s.f_bavail, s.f_frsize);
        // A later mount on the same place hides the earlier one.
        out.removeIf([&](const Volume& seen) { return seen.path == path; });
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
