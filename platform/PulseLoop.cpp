/*
 * Connects to the sound server and turns its asynchronous answers into blocking calls. The
 * library's own thread runs the callbacks, which signal; the calling thread sleeps in waitUntil
 * and tests its condition again after each wake. One deadline, armed before connecting, bounds the
 * connection and later waits together until clearDeadline removes it. Failures the context does
 * not record itself are kept in localError.
 */
#include "platform/PulseLoop.h"

#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>

PulseLoop::PulseLoop(int timeoutMs)
{
    mainloop = pa_threaded_mainloop_new();
    if (!mainloop) {
        localError = PA_ERR_INTERNAL;
        return;
    }
    pa_threaded_mainloop_set_name(mainloop, "pulse-loop");
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pelorix");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "pelorix");
    ctx = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop), "Pelorix", props);
    pa_proplist_free(props);
    if (!ctx) {
        localError = PA_ERR_INTERNAL;
        return;
    }
    pa_context_set_state_callback(ctx, &PulseLoop::stateChanged, this);
    if (pa_threaded_mainloop_start(mainloop) < 0) {
        localError = PA_ERR_INTERNAL;
        return;
    }
    started = true;

    Lock lock(*this);
    // Armed before connecting so that it covers the handshake. The clock counts microseconds: 2000
    // ms becomes 2,000,000, and a negative timeout becomes 0, due at once.
    deadline =
        pa_context_rttime_new(ctx, pa_rtclock_now() + pa_usec_t(std::max(timeoutMs, 0)) * 1000,
                              &PulseLoop::deadlinePassed, this);
    // An absent server must answer "cannot be read", never start one of its own.
    if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        localError = pa_context_errno(ctx);
        return;
    }
    waitUntil([this] { return pa_context_get_state(ctx) == PA_CONTEXT_READY; });
    connected = pa_context_get_state(ctx) == PA_CONTEXT_READY;
    if (!connected)
        localError = expired ? int(PA_ERR_TIMEOUT) : pa_context_errno(ctx);
}

PulseLoop::~PulseLoop()
{
    if (!mainloop)
        return;
    if (started) {
        {
            Lock lock(*this);
            if (deadline)
                pa_threaded_mainloop_get_api(mainloop)->time_free(deadline);
            deadline = nullptr;
            if (ctx) {
                // Disconnecting changes the state, so the callback goes first and cannot reach an
                // object being destroyed.
                pa_context_set_state_callback(ctx, nullptr, nullptr);
                pa_context_disconnect(ctx);
            }
        }
        // Stop waits for the loop's thread, which needs the lock to finish, so the Lock above must
        // have ended.
        pa_threaded_mainloop_stop(mainloop);
    }
    if (ctx)
        pa_context_unref(ctx);
    pa_threaded_mainloop_free(mainloop);
}

int PulseLoop::error() const
{
    // Comes first because after a timeout the context may hold no error of its own.
    if (localError)
        return localError;
    if (!ctx)
        return PA_ERR_INTERNAL;
    Lock lock(*this);
    return pa_context_errno(ctx);
}

QString PulseLoop::errorText() const
{
    return QString::fromUtf8(pa_strerror(error()));
}

// The caller must hold the lock, which pa_threaded_mainloop_wait gives up while it sleeps. done()
// is tested before the failures, so a result that is already there counts even when the deadline
// has passed.
bool PulseLoop::waitUntil(const std::function<bool()>& done)
{
    for (;;) {
        if (done())
            return true;
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx)) || expired)
            return false;
        pa_threaded_mainloop_wait(mainloop);
    }
}

// Consumes the caller's reference: the operation must not be used afterwards. A null or cancelled
// operation gives false.
bool PulseLoop::wait(pa_operation* operation)
{
    if (!operation)
        return false;
    pa_operation_set_state_callback(
        operation, [](pa_operation*, void* self) { static_cast<PulseLoop*>(self)->signal(); },
        this);
    waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    const pa_operation_state_t state = pa_operation_get_state(operation);
    if (state == PA_OPERATION_RUNNING) {
        if (expired)
            localError = PA_ERR_TIMEOUT;
        // Keeps the operation's callback from running later with data its caller has already
        // dropped.
        pa_operation_cancel(operation);
    }
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return state == PA_OPERATION_DONE;
}

void PulseLoop::clearDeadline()
{
    Lock lock(*this);
    if (deadline)
        pa_threaded_mainloop_get_api(mainloop)->time_free(deadline);
    deadline = nullptr;
    expired = false;
}

void PulseLoop::stateChanged(pa_context*, void* self)
{
    static_cast<PulseLoop*>(self)->signal();
}

void PulseLoop::deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* loop = static_cast<PulseLoop*>(self);
    loop->expired = true;
    loop->signal();
}
