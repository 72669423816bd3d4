/*
 * Turns sync items, backups and the Mac snapshot into the rows that SyncCard shows, with ages
 * reckoned from the given now.
 */
#include "tabs/SyncCardModel.h"

#include "common/Formatters.h"

using namespace Qt::StringLiterals;

SyncCardModel SyncCardModel::build(const QList<SyncItem>& sync, const QList<BackupStatus>& backups,
                                   const std::optional<MacSnapshot>& mac, const QDateTime& now)
{
    SyncCardModel model;
    for (const SyncItem& item : sync) {
        // Muted needs both no last time and an unknown state: an unknown source with a last time
        // shows its age in the normal colour.
        SyncRow row{{item.level(), item.name, item.detail,
                     item.last ? agoText(*item.last, now) : item.stateText()},
                    std::nullopt, !item.last && item.state == SyncItem::State::unknown};
        if (item.state == SyncItem::State::syncing)
            row.progress = item.progress;
        model.sync.append(row);
    }
    for (const BackupStatus& backup : backups)
        model.backups.append({backup.level, backup.name, backup.detail,
                              backup.last ? agoText(*backup.last, now) : u"—"_s});
    // The first disk is left out, so the section needs at least two; without a snapshot it stays
    // hidden.
    if (mac && mac->disks.size() >= 2) {
        model.showVolumes = true;
        for (const DiskInfo& disk : mac->disks.sliced(1))
            model.volumes.append({Level::ok, disk.label, disk.path,
                                  u"свободно "_s + CardText::gib(disk.free, 0) + u" ГБ"_s});
    }
    return model;
}
