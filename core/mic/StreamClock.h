#pragma once

#include <QDateTime>
#include <QList>

#include <optional>

// Maps wall-clock time to the index of a raw stream sample (counted before any suppression),
// so that a moment of speech can be found in the stream. Each chunk gives an estimate of when
// sample 0 was recorded; the smallest estimate, from the chunk that came with the least delay,
// is the one trusted. Estimates are kept per second, for the last ten seconds.
struct StreamClock {
    struct Bucket {
        qint64 second = 0; // whole seconds since 1970, truncated
        double t0 = 0;     // earliest estimate, in seconds since 1970, of sample 0's time
    };

    static constexpr int sampleRate = 16000;
    static constexpr qsizetype bucketLimit = 10;

    qint64 received = 0;
    QList<Bucket> buckets; // oldest first

    // Records `count` raw samples that arrived at `time`.
    void note(qint64 count, const QDateTime& time);
    // The sample index recorded at `time`, never below 0; none while nothing has arrived.
    std::optional<qint64> index(const QDateTime& time) const;
};
