#pragma once

#include "collectors/Backups.h"
#include "collectors/MacSnapshot.h"
#include "config/SyncItem.h"
#include "tabs/CardParts.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Synchronised storages, backups and the volumes attached besides the system volume.
struct SyncCardModel {
    struct SyncRow {
        RowModel row;
        std::optional<double> progress; // a bar while syncing with a known progress
        bool muted = false; // nothing is known of the source: its word in the muted colour

        bool operator==(const SyncRow&) const = default;
    };

    QList<SyncRow> sync;
    QList<RowModel> backups;
    bool showVolumes = false; // two or more volumes
    QList<RowModel> volumes;  // every volume but the first

    bool operator==(const SyncCardModel&) const = default;

    static SyncCardModel build(const QList<SyncItem>& sync, const QList<BackupStatus>& backups,
                               const std::optional<MacSnapshot>& mac, const QDateTime& now);
};
