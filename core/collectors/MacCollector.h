#pragma once

#include "collectors/MacSnapshot.h"

#include <QStringView>

namespace Volumes {
struct Volume;
}

// Samples the computer the program runs on. Every function reads the system afresh, keeps
// no state and may run on any thread; none fails.
namespace MacCollector {

// One whole sample with the `appLimit` largest application groups.
MacSnapshot snapshot(int appLimit);

MemoryInfo memory();
// The `limit` largest application groups of the running processes, read from /proc; CPU is
// each process's share of one processor since the previous sample of this run.
QList<AppUsage> apps(int limit);
// The system volume first, then the extra volumes by label.
QList<DiskInfo> disks();
PowerInfo power();

// The application a process belongs to, from its executable path.
QString groupName(QStringView path);

// The grouping of apps() over one "ps -axo rss=,pcpu=,comm=" process list.
QList<AppUsage> parseProcessList(QStringView output, int limit);
// The choice and order of disks() over a list of mounted volumes.
QList<DiskInfo> disks(const QList<Volumes::Volume>& mounted);

} // namespace MacCollector
