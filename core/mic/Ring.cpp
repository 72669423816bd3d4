/*
 * Keeps a circular float buffer between a writer and an audio callback, with all positions and
 * counters in `s` under one lock. Writing advances `w` and discards the oldest samples when too
 * many are stored; rendering advances `r`, ramps the level and plays zeros until `target` samples
 * have gathered. Both keep `w` equal to (`r` + `filled`) modulo the capacity, so a change to one
 * of the three must be matched in the others.
 */
#include "Ring.h"

#include <algorithm>
#include <cstring>

namespace {

qint64 toMs(qint64 samples)
{
    return samples * 1000 / 16000;
}

} // namespace

Ring::Ring(qsizetype capacity) : data(std::size_t(capacity), 0.0f) {}

void Ring::write(const float* samples, qsizetype count)
{
    if (count <= 0)
        return;
    const std::lock_guard guard(lock);
    const qsizetype cap = capacity();

    // Of more than a whole ring only the newest samples survive the wrap, so only they are
    // copied, to where the wrap would have left them.
    const qsizetype skip = std::max<qsizetype>(0, count - cap);
    // With capacity 10, `w` 3 and 14 samples, `skip` is 4 and `at` is 7: three samples fill slots
    // 7 to 9, seven fill 0 to 6, and `w` ends at 7.
    qsizetype at = (s.w + skip) % cap;
    for (qsizetype from = skip; from < count;) {
        const qsizetype piece = std::min(count - from, cap - at);
        std::memcpy(data.data() + at, samples + from, std::size_t(piece) * sizeof(float));
        from += piece;
        at = (at + piece) % cap;
    }
    s.w = (s.w + count) % cap;
    s.filled += count;

    if (s.filled > cap) {
        const qsizetype over = s.filled - cap;
        s.r = (s.r + over) % cap;
        s.dropped += over;
        // Discarded samples count too, so `consumed` + `filled` stays the number written since the
        // last reset.
        s.consumed += over;
        s.filled = cap;
    }
    if (s.filled > backlogLimit) {
        const qsizetype cut = s.filled - s.target;
        s.r = (s.r + cut) % cap;
        s.dropped += cut;
        s.consumed += cut;
        s.filled = s.target;
        s.fadeIn = fadeLength;
    }
    s.peak = std::max(s.peak, s.filled);
}

void Ring::render(float* out, qsizetype frames) noexcept
{
    const std::lock_guard guard(lock);
    const qsizetype cap = capacity();

    bool playing = s.primed;
    if (!s.primed && s.filled >= s.target) {
        s.primed = true;
        s.fadeIn = fadeLength;
        playing = true;
    }
    for (qsizetype i = 0; i < frames; ++i) {
        if (playing && s.filled >= 1) {
            float x = data[std::size_t(s.r)];
            if (s.fadeIn >= 1) {
                // The first sample after priming is 0; full level after 80 samples.
                x = x * float(fadeLength - s.fadeIn) / fadeLength;
                --s.fadeIn;
            }
            // `filled` still includes this sample, so the last one before a dry-out plays at 1/80
            // of its level.
            if (s.filled < fadeLength)
                x = x * float(s.filled) / fadeLength;
            out[i] = x;
            if (++s.r == cap)
                s.r = 0;
            --s.filled;
            ++s.consumed;
            s.started = true;
            continue;
        }
        if (playing) {
            ++s.underruns;
            s.target = std::min(s.target + targetStep, targetLimit);
            // The lock keeps writers out until the buffer is done, so the rest of it is silence.
            playing = false;
        }
        s.primed = false;
        if (s.started)
            ++s.silent;
        out[i] = 0.0f;
    }
}

Ring::Stats Ring::stats() const
{
    const std::lock_guard guard(lock);
    return {s.underruns, toMs(s.silent), toMs(s.dropped), toMs(s.peak), toMs(s.target)};
}

void Ring::reset()
{
    const std::lock_guard guard(lock);
    s = State{.target = s.target};
}

qint64 Ring::consumed() const
{
    const std::lock_guard guard(lock);
    return s.consumed;
}

Ring::State Ring::state() const
{
    const std::lock_guard guard(lock);
    return s;
}
