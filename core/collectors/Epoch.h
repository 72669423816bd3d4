#pragma once

#include <QDateTime>

#include <algorithm>
#include <cmath>

// Seconds since 1970-01-01 00:00 UTC, fraction kept to the millisecond. Absurd stamps are
// held inside the range a date can represent, so they stay far past or far future.
inline QDateTime fromEpochSeconds(double seconds)
{
    const double ms = std::clamp(seconds * 1000.0, -8.0e15, 8.0e15);
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
}
