#pragma once

#include "collectors/MacSnapshot.h"

#include <QStringView>

#include <expected>

namespace Volumes {
struct Volume;
}

// Samples the computer the program runs on. Every function reads the system afresh, keeps
// no state and may run on any thread. A source that cannot be read (no descriptor left, say)
// gives why it could not, never a figure in its place: zeros would read as an empty memory
// and an idle machine.
namespace MacCollector {

// One whole sample with the `appLimit` largest application groups; why not as soon as one of
// its sources cannot be read.
std::expected<MacSnapshot, QString> snapshot(int appLimit);

std::expected<MemoryInfo, QString> memory();
// The `limit` largest application groups of the running processes, read from /proc; CPU is
// each process's share of one processor since the previous whole sample of this run.
std::expected<QList<AppUsage>, QString> apps(int limit);
// The system volume first, then the extra volumes by label. An extra volume that cannot be
// measured is left out; the system volume must be.
std::expected<QList<DiskInfo>, QString> disks();
std::expected<PowerInfo, QString> power();

// The application a process belongs to, from its executable path.
QString groupName(QStringView path);

// The grouping of apps() over one "ps -axo rss=,pcpu=,comm=" process list.
QList<AppUsage> parseProcessList(QStringView output, int limit);
// The choice and order of disks() over a list of mounted volumes.
QList<DiskInfo> disks(const QList<Volumes::Volume>& mounted);

} // namespace MacCollector
