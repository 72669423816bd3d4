#pragma once

#include <QObject>
#include <QTimer>

#include <ctime>

class QSocketNotifier;

// Signals each turn of the local wall-clock minute, within a millisecond of it, for a display
// that shows hours and minutes: one wake a minute instead of one a second. It is a timer on
// the real-time clock, armed for the next whole minute, so it keeps to the wall clock through a
// suspend; a clock that is set fires it at once. Where no such timer can be made, a plain
// once-a-second timer signals instead.
//
//     connect(&clock, &MinuteClock::turned, this, [this] { time->setText(now()); });
class MinuteClock : public QObject {
    Q_OBJECT
public:
    // `period` in seconds, a divisor of 60: a turn is each whole `period` of the local clock.
    explicit MinuteClock(QObject* parent = nullptr, int period = 60);
    ~MinuteClock() override;

    // The next turn after `now` (seconds since 1970), with `secondOfMinute` the local clock's
    // seconds at `now` (60 during a leap second).
    static std::time_t nextTurn(std::time_t now, int secondOfMinute, int period = 60);
    // The application's one minute clock: everything that shows the time or counts days by it
    // turns on the same signal, so no text lags behind another. Made on first use (with an
    // application), the application's child.
    static MinuteClock& shared();

signals:
    void turned();

private:
    void arm();
    void fired();

    int period;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer fallback;
};
