/*
 * Pure threshold rules that turn raw figures into a Level or a yes/no answer. They share no state
 * and do not call one another, so they can be called in any order.
 */
#include "health/Health.h"

#include <QList>

#include <algorithm>

namespace {

constexpr quint64 gib = quint64(1) << 30;

} // namespace

namespace Health {

Level macDisk(quint64 free)
{
    if (free < 15 * gib)
        return Level::bad;
    if (free < 30 * gib)
        return Level::warn;
    return Level::ok;
}

bool vpsSnapshotStale(const QDateTime& generatedAt, const QDateTime& now)
{
    // A snapshot time ahead of `now` gives a negative age and counts as fresh.
    return generatedAt.msecsTo(now) > 600 * 1000;
}

Level vpsSwap(quint64 used, quint64 total)
{
    // A server without swap is fine, and the division below needs a total above zero.
    if (total == 0)
        return Level::ok;
    return double(used) / double(total) > 0.5 ? Level::warn : Level::ok;
}

Level vpsDisk(quint64 used, quint64 total)
{
    // Also keeps the unsigned subtraction below from wrapping round, and catches a total of 0.
    if (used >= total)
        return Level::bad;
    const quint64 free = total - used;
    if (free < 8 * gib)
        return Level::bad;
    return double(free) / double(total) < 0.2 ? Level::warn : Level::ok;
}

Level macMemory(QStringView pressure)
{
    if (pressure == u"норма")
        return Level::ok;
    if (pressure == u"повышенное")
        return Level::warn;
    return Level::bad;
}

bool aiExhausted(const AILimit& limit)
{
    QList<double> fractions;
    for (const LimitWindow& window : limit.windows)
        if (window.used)
            fractions.append(*window.used);
    // Needed because all_of is true for an empty list: windows without a figure would otherwise
    // count as used up.
    if (fractions.isEmpty())
        return false;
    // A NaN compares false, so it counts as below 1.
    const auto full = [](double used) { return used >= 1.0; };
    if (limit.name == u"Antigravity")
        return std::all_of(fractions.begin(), fractions.end(), full);
    return std::any_of(fractions.begin(), fractions.end(), full);
}

} // namespace Health
