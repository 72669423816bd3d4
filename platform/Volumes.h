#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <expected>
#include <functional>
#include <optional>

// Mounted volumes of the running system. `root` is the folder the system's own paths are
// read under ("/" for this machine): <root>/proc/self/mountinfo, <root>/dev/disk/by-label,
// and each mount point below <root> for its capacity.
namespace Volumes {

struct Volume {
    QString path;                     // the mount point as the system names it
    QString name;                     // the file system's label; empty when it has none
    std::optional<quint64> total;     // bytes
    std::optional<quint64> available; // bytes free for an ordinary user
    std::optional<quint64> free;      // bytes not in use, the superuser's reserve included
};

// The three figures from statvfs counts: f_blocks, f_bfree and f_bavail in units of f_frsize.
void setCapacity(Volume& volume, quint64 blocks, quint64 freeBlocks, quint64 availableBlocks,
                 quint64 fragmentSize);

// Visible volumes in mount order: "/" whatever its type, and every mount of a real file
// system (pseudo, memory and overlay file systems are left out). With `wanted`, only the mount
// points it accepts, and only theirs are measured: a dead network mount that nobody shows
// then never blocks the call. The table and the labels are parsed again only once they change;
// the capacities are measured at every call; a volume whose capacity cannot be measured has
// none. Why not when the mount table cannot be read. Any thread may call.
std::expected<QList<Volume>, QString>
mounted(const QString& root = QStringLiteral("/"),
        const std::function<bool(QStringView path)>& wanted = {});

// Places where removable and extra volumes are mounted.
bool isExtraPlace(QStringView path);

// Total capacity of the file system holding `path`, in bytes.
std::optional<quint64> totalCapacity(const QString& path);

} // namespace Volumes
