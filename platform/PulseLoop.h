#pragma once

#include <QString>

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <functional>

// One connection to the sound server on a threaded main loop of its own, shared by the
// device queries, the device listener and the output engine. The server is the one libpulse
// finds (PULSE_SERVER, client.conf, the user's runtime folder); none is ever spawned.
// Not for use outside platform/.
class PulseLoop {
public:
    // Connects, waiting at most `timeoutMs`; ready() tells whether it worked. The same
    // deadline bounds every later wait().
    explicit PulseLoop(int timeoutMs);
    // Disconnects and joins the loop's thread. Never from a callback of this loop.
    ~PulseLoop();
    PulseLoop(const PulseLoop&) = delete;
    PulseLoop& operator=(const PulseLoop&) = delete;

    bool ready() const { return connected; }
    pa_context* context() const { return ctx; }
    pa_threaded_mainloop* loop() const { return mainloop; }
    // The last error of the connection, as pa_strerror words it.
    QString errorText() const;
    int error() const;

    // Holds the loop's lock for a scope; every libpulse call outside a callback needs it.
    class Lock {
    public:
        explicit Lock(const PulseLoop& l) : m(l.mainloop) { pa_threaded_mainloop_lock(m); }
        ~Lock() { pa_threaded_mainloop_unlock(m); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m;
    };

    // With the lock held: waits until the operation ends, the connection fails or the
    // deadline passes (the operation is then cancelled). Takes the operation's reference;
    // false unless it ran to its end.
    bool wait(pa_operation* operation);
    // With the lock held: waits until `done` holds, the connection fails or the deadline
    // passes. Callbacks that change what `done` reads must call signal().
    bool waitUntil(const std::function<bool()>& done);
    // Wakes the waiter; from callbacks of this loop.
    void signal() { pa_threaded_mainloop_signal(mainloop, 0); }
    // Ends the deadline: a long-lived user calls it once it is set up.
    void clearDeadline();

private:
    static void stateChanged(pa_context* c, void* self);
    static void deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);

    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* ctx = nullptr;
    pa_time_event* deadline = nullptr;
    bool expired = false;
    bool connected = false;
    bool started = false;
    int localError = 0;
};
