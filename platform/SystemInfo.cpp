/*
 * Reads load, processor counts, memory and uptime afresh on each call, keeping no state. Load and
 * uptime report failure as text, while the counts and memory fall back to a number.
 */
#include "platform/SystemInfo.h"

#include "platform/Unreadable.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace SystemInfo {

std::expected<std::array<double, 3>, QString> loadAverages()
{
    std::array<double, 3> load = {0, 0, 0};
    // Cleared first, so that a nonzero value after a failure comes from this call and not an
    // earlier one.
    errno = 0;
    // The C library reads them from /proc/loadavg.
    if (::getloadavg(load.data(), 3) != 3)
        return std::unexpected(errno != 0 ? Unreadable::why(QStringLiteral("/proc/loadavg"), errno)
                                          : QStringLiteral("/proc/loadavg: не прочитана"));
    return load;
}

int activeProcessorCount()
{
    // sysconf gives -1 on failure, which becomes 1.
    return int(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

int processorCount()
{
    return int(std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF)));
}

quint64 physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    // Widened before multiplying, so a 32-bit long cannot overflow; 0 stands for unknown.
    return pages > 0 && size > 0 ? quint64(pages) * quint64(size) : 0;
}

std::expected<double, QString> uptime(const QString& procRoot)
{
    const QString path = procRoot + QStringLiteral("/uptime");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(path + QStringLiteral(": ") + file.errorString());
    bool ok = false;
    // "350.25 1200.80" gives 350.25; an empty file fails the conversion.
    const double seconds = file.readLine().split(' ').value(0).trimmed().toDouble(&ok);
    if (!ok || seconds < 0)
        return std::unexpected(path + QStringLiteral(": не прочитана"));
    return seconds;
}

} // namespace SystemInfo
