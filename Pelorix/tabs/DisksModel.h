#pragma once

#include "collectors/Fleet.h"
#include "collectors/MacSnapshot.h"
#include "collectors/Probes.h"
#include "collectors/RemoteCollector.h"
#include "config/HostingAccount.h"
#include "config/StorageFolder.h"
#include "tabs/CardParts.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The disks tab: the volumes of this machine, the disks of the servers, and the watched
// folders of the feed.
namespace DisksModel {

struct Volume {
    QString id; // path
    QString label;
    QString free; // whole gigabytes
    Level level = Level::ok;
    double value = 0;
    QString detail;
    bool operator==(const Volume&) const = default;
};

struct Volumes {
    QList<Volume> volumes;
    QList<MeterModel> servers; // VPS, then nodes, then hostings
    bool operator==(const Volumes&) const = default;
};

struct Folder {
    QString id;
    QString name;
    QString chip;
    QString size;
    double value = 0;
    QString detail;
    bool operator==(const Folder&) const = default;
};

struct Folders {
    QString trailing;
    QList<TileModel> tiles;
    QList<Folder> rows;
    std::optional<FeedNotice> notice;
    bool operator==(const Folders&) const = default;
};

Volumes volumes(const std::optional<MacSnapshot>& mac, const std::optional<VPSInfo>& vps,
                const QList<ProbeResult>& vpn, const QMap<QString, NodeState>& nodes,
                const QList<HostingAccount>& hostings);
Folders folders(const QList<StorageFolder>& folders, const QDateTime& now);

// The first volume (position 0) is bad below 15 GiB free, warn below 30; the others are ok.
Level volumeLevel(const DiskInfo& disk, qsizetype position);
// bad when full or below 8 GiB free, warn below a fifth free.
Level vpsDiskLevel(quint64 used, quint64 total);
QString folderKindLabel(const QString& kind);
// Sizes by kind; sums stop at the largest byte count instead of wrapping.
QHash<QString, quint64> folderTotalsByKind(const QList<StorageFolder>& folders);

} // namespace DisksModel
