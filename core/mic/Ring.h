#pragma once

#include <QList>
#include <QtGlobal>

#include <mutex>
#include <vector>

// The microphone's jitter buffer: processed samples go in on the microphone queue and the
// audio output thread plays them out. It holds back `target` samples before it plays, so a
// network hiccup does not click; every dry-out raises that target (up to 800 ms) for the rest
// of the object's life, and a backlog beyond 2 s is cut back to it so the delay stays short.
// One lock guards everything; each operation takes it once.
class Ring {
public:
    static constexpr qsizetype startTarget = 5600;  // 350 ms
    static constexpr qsizetype targetStep = 1600;   // 100 ms per dry-out
    static constexpr qsizetype targetLimit = 12800; // 800 ms
    static constexpr qsizetype backlogLimit = 32000; // 2 s
    static constexpr int fadeLength = 80;           // 5 ms

    // Every field but the samples, as one copy taken under the lock.
    struct State {
        qsizetype r = 0;      // next sample to play
        qsizetype w = 0;      // next free slot
        qsizetype filled = 0; // stored and not yet played
        bool primed = false;  // playing; false while filling after the start or a dry-out
        bool started = false; // a stored sample has been played in this stream
        int fadeIn = 0;       // samples left in the current fade-in ramp
        qsizetype target = startTarget;
        qint64 underruns = 0; // dry-outs while playing
        qint64 silent = 0;    // zeros played after the first stored sample
        qint64 dropped = 0;   // samples discarded by overflow or backlog cuts
        qsizetype peak = 0;   // largest fill seen after a write
        qint64 consumed = 0;  // samples that left the ring, played or discarded

        bool operator==(const State&) const = default;
    };

    // The stream summary; every figure but `underruns` in whole milliseconds, truncated.
    struct Stats {
        qint64 underruns = 0;
        qint64 silentMs = 0;
        qint64 droppedMs = 0;
        qint64 peakMs = 0;
        qint64 targetMs = 0;

        bool operator==(const Stats&) const = default;
    };

    // The storage is allocated here once, at its full capacity.
    explicit Ring(qsizetype capacity);
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    qsizetype capacity() const { return qsizetype(data.size()); }

    // Appends processed samples; the oldest are lost on overflow, and a backlog beyond 2 s is
    // skipped down to `target` with a fade-in.
    void write(const float* samples, qsizetype count);
    void write(const QList<float>& samples) { write(samples.constData(), samples.size()); }

    // Fills `frames` floats of one output buffer; zeros while filling or dry. Runs on the audio
    // thread: it allocates nothing, logs nothing and takes the lock once for the whole buffer.
    void render(float* out, qsizetype frames) noexcept;

    Stats stats() const;
    // A new stream: positions, flags and counters to zero; the samples and `target` stay.
    void reset();
    // The stream index of the next sample to leave the ring.
    qint64 consumed() const;
    State state() const;

private:
    std::vector<float> data;
    mutable std::mutex lock;
    State s;
};
