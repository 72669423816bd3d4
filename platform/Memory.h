#pragma once

#include <QString>

#include <expected>

// Memory figures of the running system, read from <procRoot>/meminfo.
namespace Memory {

// Used memory is what free (procps-ng 4) calls used: MemTotal − MemAvailable, or − MemFree on a
// kernel without MemAvailable. app + wired + compressed make up exactly that.
struct Status {
    quint64 total = 0;      // MemTotal
    quint64 app = 0;        // anonymous pages of processes
    quint64 wired = 0;      // the rest of what is used: the kernel's own, tmpfs, reserves
    quint64 compressed = 0; // held by the compressed swap cache
    quint64 cached = 0;     // free's buff/cache, at most what is not used
    quint64 swapTotal = 0;
    quint64 swapUsed = 0;
    int freePercent = 0; // share of memory available, 0 to 100 (truncated)
};

// Every figure in bytes; a swap figure the file lacks is 0. Why not when the file cannot be
// read or tells neither the total nor what is available: no figure is made up then.
std::expected<Status, QString> read(const QString& procRoot = QStringLiteral("/proc"));

} // namespace Memory
