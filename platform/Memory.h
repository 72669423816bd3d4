#pragma once

#include <QString>

#include <optional>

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
    // Share of memory available, 0 to 100 (truncated); absent when it cannot be read.
    std::optional<int> freePercent;
};

// Every figure in bytes; a figure that cannot be read stays 0.
Status read(const QString& procRoot = QStringLiteral("/proc"));

} // namespace Memory
