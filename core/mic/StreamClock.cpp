/*
 * Takes arrival time minus the duration of all samples received as an estimate of sample 0's time,
 * then turns a moment into an index by its distance from the smallest estimate held.
 */
#include "StreamClock.h"

#include <algorithm>
#include <cmath>

namespace {

double secondsSince1970(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

void StreamClock::note(qint64 count, const QDateTime& time)
{
    received += count;
    // Integer division truncates toward zero, as the bucket's second must.
    const qint64 second = time.toMSecsSinceEpoch() / 1000;
    // The new chunk is already counted: 16000 samples received by 100.5 s put sample 0 at 99.5.
    const double t0 = secondsSince1970(time) - double(received) / sampleRate;
    if (buckets.isEmpty() || buckets.last().second != second) {
        buckets.append({second, t0});
        if (buckets.size() > bucketLimit)
            buckets.removeFirst();
    } else {
        buckets.last().t0 = std::min(buckets.last().t0, t0);
    }
}

std::optional<qint64> StreamClock::index(const QDateTime& time) const
{
    if (buckets.isEmpty())
        return std::nullopt;
    double t0min = buckets.first().t0;
    for (const Bucket& b : buckets)
        t0min = std::min(t0min, b.t0);
    // With t0min at 99.5, time 100.0 gives 8000; a time before t0min goes negative and becomes 0.
    const double samples = std::trunc((secondsSince1970(time) - t0min) * sampleRate);
    return std::max<qint64>(0, qint64(samples));
}
