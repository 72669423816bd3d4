/*
 * Turns collected disk figures into ready texts, bar values and levels for the disks tab. The
 * functions keep no state: volumes() goes through this machine's disks, then the VPS, the nodes
 * and the hostings, while folders() sums, scales and labels the watched folders. Byte counts are
 * unsigned and come from outside, so sums saturate and each subtraction is guarded against
 * wrapping.
 */
#include "tabs/DisksModel.h"

#include "common/Formatters.h"

#include <QStringList>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using CardText::GiB;
using CardText::saturatingAdd;
using CardText::share;

QString gigabytes(quint64 bytes, int digits = 0)
{
    return CardText::gib(bytes, digits);
}

} // namespace

namespace DisksModel {

Level volumeLevel(const DiskInfo& disk, qsizetype position)
{
    if (position != 0)
        return Level::ok;
    // The comparisons are strict: exactly 15 GiB free is warn and exactly 30 is ok.
    return disk.free < 15 * GiB ? Level::bad : disk.free < 30 * GiB ? Level::warn : Level::ok;
}

Level vpsDiskLevel(quint64 used, quint64 total)
{
    // Comes first so that the subtraction below cannot wrap and the share has a total above 0; a
    // disk of 0 bytes ends here as bad.
    if (used >= total)
        return Level::bad;
    const quint64 free = total - used;
    if (free < 8 * GiB)
        return Level::bad;
    // With 85 of 100 GiB used, 15 are free: enough for the 8 GiB floor, but a share of 0.15 gives
    // warn.
    return share(free, total) < 0.2 ? Level::warn : Level::ok;
}

QString folderKindLabel(const QString& kind)
{
    if (kind == u"vm")
        return u"виртуалка"_s;
    if (kind == u"project")
        return u"проект"_s;
    if (kind == u"cache")
        return u"кэш"_s;
    if (kind == u"media")
        return u"медиа"_s;
    // An unknown kind is shown under its own name.
    return kind;
}

QHash<QString, quint64> folderTotalsByKind(const QList<StorageFolder>& folders)
{
    QHash<QString, quint64> totals;
    // value() gives 0 for a kind not met yet, so the first folder of a kind needs no special case.
    for (const StorageFolder& folder : folders)
        totals[folder.kind] = saturatingAdd(totals.value(folder.kind), folder.size);
    return totals;
}

Volumes volumes(const std::optional<MacSnapshot>& mac, const std::optional<VPSInfo>& vps,
                const QList<ProbeResult>& vpn, const QMap<QString, NodeState>& nodes,
                const QList<HostingAccount>& hostings)
{
    Volumes model;
    if (mac) {
        // The index decides the level: only the disk that comes first in the snapshot can be warn
        // or bad.
        for (qsizetype i = 0; i < mac->disks.size(); ++i) {
            const DiskInfo& disk = mac->disks[i];
            // Used and its share as df gives them: the superuser's reserve is not in use, and
            // the share is of what an ordinary user can fill.
            model.volumes.append({disk.path, disk.label, gigabytes(disk.free), volumeLevel(disk, i),
                                  disk.usedShare(),
                                  u"занято "_s + gigabytes(disk.used()) + u" из "_s +
                                      gigabytes(disk.total) + u" ГБ · "_s +
                                      QString::number(disk.usedPercent()) + u'%'});
        }
    }
    if (vps) {
        // Capping used at the total keeps the free figure at 0 when more is reported used than
        // exists. The share beside it is not capped: 120 of 100 gives 1.2.
        const quint64 free = vps->diskTotal - std::min(vps->diskUsed, vps->diskTotal);
        model.servers.append({u"vps"_s, vps->name, share(vps->diskUsed, vps->diskTotal),
                              u"свободно "_s + gigabytes(free) + u" из "_s +
                                  gigabytes(vps->diskTotal) + u" ГБ"_s,
                              0.85, vpsDiskLevel(vps->diskUsed, vps->diskTotal)});
    }
    for (const ProbeResult& probe : vpn) {
        // A probe whose host has no known state gets no meter. The order is that of the probes,
        // not of the map.
        const auto node = nodes.constFind(probe.host);
        if (node == nodes.cend())
            continue;
        const double percent = node->diskPercent;
        // Converting NaN, infinity or a number beyond qint64 to an integer is undefined, so such a
        // reading shows a dash and an empty bar. 41.9 passes and gives "41%" with a bar value of
        // 0.419.
        const bool sane = std::isfinite(percent) && std::fabs(percent) < 1e15;
        model.servers.append({u"node."_s + probe.id(), probe.name, sane ? percent / 100 : 0,
                              u"занято "_s +
                                  (sane ? QString::number(qint64(percent)) + u'%' : u"—"_s),
                              0.9, std::nullopt});
    }
    for (const HostingAccount& account : hostings)
        model.servers.append({u"hosting."_s + account.name, account.name,
                              share(account.diskUsed, account.diskTotal),
                              gigabytes(account.diskUsed, 1) + u" из "_s +
                                  gigabytes(account.diskTotal) + u" ГБ"_s,
                              0.9, std::nullopt});
    return model;
}

Folders folders(const QList<StorageFolder>& folders, const QDateTime& now)
{
    Folders model;
    if (folders.isEmpty()) {
        model.notice = FeedNotice{u"размеры папок"_s, u"folders"_s};
        return model;
    }
    // The largest folder sets the scale: sizes 40 and 10 give bars of 1 and 0.25. Starting at 1
    // avoids dividing by zero when every folder is empty.
    quint64 all = 0, scale = 1;
    for (const StorageFolder& folder : folders) {
        all = saturatingAdd(all, folder.size);
        scale = std::max(scale, folder.size);
    }
    model.trailing = u"всего "_s + bytesText(all);
    const QHash<QString, quint64> totals = folderTotalsByKind(folders);
    // FoldersCard fills its tiles by position, so the order counts. Other kinds, such as media,
    // have no tile but are part of the total above.
    model.tiles = {
        {u"Проекты"_s, bytesText(totals.value(u"project"_s)), QString(), Level::ok, u"hammer"_s},
        {u"Виртуалки"_s, bytesText(totals.value(u"vm"_s)), QString(), Level::ok,
         u"shippingbox"_s},
        {u"Кэши"_s, bytesText(totals.value(u"cache"_s)), QString(), Level::ok, u"trash"_s},
    };
    for (const StorageFolder& folder : folders) {
        QStringList detail;
        if (folder.volume)
            detail.append(*folder.volume);
        if (folder.changed)
            detail.append(u"изменена "_s + agoText(*folder.changed, now));
        // Rows keep the order of the given list; nothing is sorted here.
        model.rows.append({folder.name, folder.name, folderKindLabel(folder.kind),
                           bytesText(folder.size), double(folder.size) / double(scale),
                           detail.join(u" · "_s)});
    }
    return model;
}

} // namespace DisksModel
