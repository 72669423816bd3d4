#pragma once

#include "mic/Ring.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The flush handshake with the voice tool QelVoice, which records from the device the
// microphone plays into. When it decides that an utterance ended at some moment, it asks for a
// flush and must not cut its recording before the audio of that moment has come out of our
// buffers (the stream, the suppressor's delay, the ring). Each request waits until the ring
// has let go of that moment's sample plus 100 ms, for 2 s at most, and is answered exactly
// once. Lives on the microphone queue.
//
// Any program of the user may ask, so the waiters are capped: past 32 the oldest is answered
// at once. One 40 ms poll runs while any waiter is left, however many there are.
class FlushHandshake {
public:
    static constexpr qint64 margin = 1600;         // 100 ms after the moment
    static constexpr qint64 suppressorDelay = 512; // added while suppression is on
    static constexpr int deadlineMs = 2000;
    static constexpr int pollMs = 40;
    static constexpr qsizetype waiterLimit = 32;

    // The names are a prefix shared with the voice tool and a fixed suffix.
    static QString defaultPrefix(); // "org.pelorix.Station"
    static QString flushRequest(const QString& prefix = defaultPrefix()); // ".flush"
    static QString flushDone(const QString& prefix = defaultPrefix());    // ".flushed"
    static QString holdNotice(const QString& prefix = defaultPrefix());   // ".hold"

    struct Request {
        QString id;
        QDateTime moment; // its audio must have been played
    };
    // A ".flush" notice: the id is userInfo "id" when it is text, else the object; the moment
    // is userInfo "t" in seconds since 1970 when it is a number, else the arrival.
    static Request read(const QString& object, const QVariantMap& userInfo,
                        const QDateTime& arrival);

    struct Waiter {
        QString id;
        qint64 index = 0; // the ring's consumed count that answers it
        QDateTime deadline;

        bool operator==(const Waiter&) const = default;
    };

    struct Hooks {
        std::function<void(const QString& id)> answer; // posts ".flushed" for the id
        std::function<void(bool on)> poll; // starts the 40 ms poll of `settle`, or ends it
    };

    // `ring` is the microphone's; only its consumed count is read.
    FlushHandshake(const Ring& ring, Hooks hooks);

    // A request for the moment at stream index `momentIndex` (none before any audio came).
    // Answered at once when nothing is `listening` or no index is known; else it waits, and
    // is answered here already when its audio has gone.
    void handle(const QString& id, bool listening, std::optional<qint64> momentIndex,
                bool noiseOn, const QDateTime& now);
    // Answers, oldest first, every waiter whose audio has gone or whose deadline is past;
    // every waiter when finishing (the stream ended).
    void settle(bool finishing, const QDateTime& now);

    const QList<Waiter>& waiters() const { return pending; }

private:
    void answer(const Waiter& w, qint64 consumed);

    const Ring& ring;
    Hooks hooks;
    QList<Waiter> pending; // oldest first
    bool polling = false;
};
