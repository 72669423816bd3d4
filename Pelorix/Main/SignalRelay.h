#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns POSIX signals into a call on the thread that made the relay (the main thread), so that
// a logout's SIGTERM ends the program through its normal exit path rather than mid-work.
//
//     SignalRelay relay({SIGTERM, SIGHUP, SIGINT}, [](int) { QCoreApplication::quit(); });
//
// The handler does the one thing a handler may safely do, write the signal's number into a
// pipe; a notifier reads it on the relay's thread. Any thread may take the signal, so nothing
// needs blocking before threads start, and child processes start with the default actions
// (exec resets caught signals, while a blocked mask would be inherited). One relay at a time;
// the previous actions come back when it is destroyed.
class SignalRelay : public QObject {
    Q_OBJECT
public:
    SignalRelay(const QList<int>& numbers, std::function<void(int)> handler,
                QObject* parent = nullptr);
    ~SignalRelay() override;
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

    // False when the pipe or an action could not be set up; the signals then keep their
    // default actions.
    bool installed() const { return ok; }
    // From now on the signals are taken and dropped until the process ends, the relay's
    // destruction included: an exit under way keeps the status it has. Children started
    // later still get the default actions.
    void holdUntilExit();
    // From now on the first signal also starts a clock on a thread of its own, started now,
    // and `ms` later that thread runs `last` with the signal's number, which ends the process:
    // a relay's thread that never comes back to its events (stuck in a library's wait) cannot
    // keep the process alive. Once the relay is destroyed, no clock starts.
    void endWithin(int ms, std::function<void(int)> last);

private:
    void drain();

    QList<int> numbers;
    std::function<void(int)> handler;
    QSocketNotifier* notifier = nullptr;
    bool ok = false;
};
