/*
 * Derives the memory pressure word and the disk usage figures from the raw numbers of a sample.
 */
#include "MacSnapshot.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

QString MemoryInfo::pressure() const
{
    if (freePercent >= 30)
        return u"норма"_s;
    if (freePercent < 15)
        return u"высокое"_s;
    return u"повышенное"_s;
}

quint64 DiskInfo::used() const
{
    // The reserve is capped at the room left above free, so the sum cannot wrap round to a small
    // number.
    const quint64 unused = free + std::min(reserved, ~quint64(0) - free);
    return unused > total ? 0 : total - unused;
}

int DiskInfo::usedPercent() const
{
    const quint64 u = used();
    if (u == 0)
        return 0;
    // In whole numbers while they fit, as df does; beyond that in floating point.
    if (u <= ~quint64(0) / 100 && free <= ~quint64(0) - u) {
        const quint64 all = u + free;
        // The comparison adds 1 for any remainder: 1 used and 2 free give 33 and a remainder,
        // hence 34.
        return int(u * 100 / all + (u * 100 % all != 0));
    }
    return int(std::ceil(double(u) * 100 / (double(u) + double(free))));
}

double DiskInfo::usedShare() const
{
    const double u = double(used()), all = u + double(free);
    return all > 0 ? u / all : 0;
}
