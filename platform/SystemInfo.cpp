#include "platform/SystemInfo.h"

#include <QFile>

#include <cstdlib>
#include <unistd.h>

namespace SystemInfo {

std::array<double, 3> loadAverages()
{
    std::array<double, 3> load = {0, 0, 0};
    ::getloadavg(load.data(), 3);
    return load;
}

int activeProcessorCount()
{
    return int(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

int processorCount()
{
    return int(std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF)));
}

quint64 physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? quint64(pages) * quint64(size) : 0;
}

double uptime(const QString& procRoot)
{
    QFile file(procRoot + QStringLiteral("/uptime"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const double seconds = file.readLine().split(' ').value(0).trimmed().toDouble(&ok);
    return ok && seconds >= 0 ? seconds : 0;
}

} // namespace SystemInfo
