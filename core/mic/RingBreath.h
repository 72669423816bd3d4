#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The Station's LED ring as a level meter: loud speech lights it fully at once, and the light
// sinks back by 18 % of the gap per 45 ms tick in the pauses.
struct RingBreath {
    static constexpr qsizetype frameLength = 72;
    // More levels than this waiting means stdout came in a burst; see `nextLevel`.
    static constexpr qsizetype backlogLimit = 6;

    double glow = 0; // 0 ... 1

    // Advances the glow with one level in dBFS (-40 dark, -10 full) and returns the frame:
    // 72 equal bytes of brightness 14 + 241 · glow, rounded halves away from zero (14 ... 255).
    QByteArray frame(double level);

    // The level to show this tick, taken out of `waiting` (oldest first); none when nothing
    // waits. Past the backlog limit all but the newest two are merged into their maximum
    // first, so the ring stays at most three ticks behind.
    static std::optional<double> nextLevel(QList<double>& waiting);
};

// Every byte as two lowercase hexadecimal digits, without separators.
QString hexEncoded(QByteArrayView bytes);
