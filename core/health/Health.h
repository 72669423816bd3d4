#pragma once

#include "common/Level.h"
#include "limits/AILimit.h"

#include <QDateTime>
#include <QStringView>

// The level rules: the thresholds at which the system's figures turn yellow or red.
namespace Health {

// Free bytes of the Mac's system volume: under 15 GiB bad, under 30 GiB warn.
Level macDisk(quint64 free);
// The VPS snapshot is stale when it is more than 600 s old.
bool vpsSnapshotStale(const QDateTime& generatedAt, const QDateTime& now);
// More than half of the swap used is warn; never bad.
Level vpsSwap(quint64 used, quint64 total);
// Full, or under 8 GiB free, is bad; under 20 % free is warn.
Level vpsDisk(quint64 used, quint64 total);
// The memory-pressure word: "норма" ok, "повышенное" warn, anything else bad.
Level macMemory(QStringView pressure);
// Whether an AI service's quota is used up. Antigravity counts as used up only when every
// window is; the others when any window is.
bool aiExhausted(const AILimit& limit);

} // namespace Health
