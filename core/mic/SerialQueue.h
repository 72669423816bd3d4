#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

// A serial queue: one thread with its own event loop that runs the work handed to it one
// piece at a time, in the order it was posted. The microphone keeps all its state on one
// ("station-mic"); other threads hop onto it with post(). Timers fire on the queue's thread
// with millisecond precision.
class SerialQueue {
public:
    class Timer;

    explicit SerialQueue(const QString& label);
    // shutdown().
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return name; }
    // The calling code runs on this queue.
    bool isCurrent() const;
    // An object living on the queue's thread: the context for Qt objects and connections
    // that belong to the queue. Gone after shutdown.
    QObject* context() const;

    // Runs `work` on the queue after everything posted before it. From any thread.
    void post(std::function<void()> work);
    // Runs `work` on the queue `ms` milliseconds from now (counted from when the queue
    // takes the request).
    void postAfter(int ms, std::function<void()> work);
    // Runs `work` at once (posted) and then every `intervalMs` until the timer is cancelled
    // or destroyed.
    [[nodiscard]] Timer every(int intervalMs, std::function<void()> work);
    // Runs `work` on the queue and waits for it; on the queue itself it runs at once.
    void sync(const std::function<void()>& work);

    // Lets the work already posted run, then ends the thread and joins it. Delayed work and
    // timers due later are dropped, and nothing posted from now on runs. From the queue's own
    // thread it cannot join: the thread then ends once the current work returns. Idempotent.
    void shutdown();

    // Wraps `work` so that it runs only while `owner` is alive, keeping it alive meanwhile:
    // a handler that finds its owner gone does nothing.
    template <class T, class F> static std::function<void()> weakly(std::weak_ptr<T> owner, F work)
    {
        return [owner = std::move(owner), work = std::move(work)] {
            if (const std::shared_ptr<T> alive = owner.lock())
                work(*alive);
        };
    }

    struct Core;

private:
    QString name;
    std::shared_ptr<Core> core;
};

// A repeating timer of a queue. Cancelled when cancelled or destroyed; its work never starts
// after cancel() returns on the queue's thread (from another thread, work that already
// started finishes).
class SerialQueue::Timer {
public:
    Timer() = default;
    Timer(Timer&&) noexcept;
    Timer& operator=(Timer&&) noexcept;
    ~Timer();

    void cancel();
    bool active() const;

    struct Shared;

private:
    friend class SerialQueue;
    Timer(std::weak_ptr<Core> core, std::shared_ptr<Shared> shared);

    std::weak_ptr<Core> core;
    std::shared_ptr<Shared> shared;
};
