#include "mic/SerialQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class Worker;

} // namespace

struct SerialQueue::Core {
    std::mutex lock;
    bool open = true;                          // under the lock
    std::deque<std::function<void()>> waiting; // under the lock
    QThread* const thread;                     // compared with, never used after the join
    QObject* worker = nullptr;                 // lives on the thread, deleted when it ends

    explicit Core(QThread* t) : thread(t) {}

    // The work goes through our own lock, not inside Qt's event, so that all the poster wrote
    // before is seen by the work, thread checkers included; the event, which carries nothing,
    // only says that one more piece waits. `last` closes the queue behind it.
    bool post(std::function<void()> work, bool last = false)
    {
        const std::lock_guard guard(lock);
        if (!open)
            return false;
        waiting.push_back(std::move(work));
        open = !last;
        QMetaObject::invokeMethod(worker, "runNext", Qt::QueuedConnection);
        return true;
    }

    void runNext()
    {
        std::function<void()> work;
        {
            const std::lock_guard guard(lock);
            if (waiting.empty())
                return;
            work = std::move(waiting.front());
            waiting.pop_front();
        }
        work();
    }
};

namespace {

// The queue's object on its thread. It keeps the queue's state alive while work remains, also
// when the queue itself has gone (shut down from its own thread).
class Worker : public QObject {
    Q_OBJECT

public:
    explicit Worker(std::shared_ptr<SerialQueue::Core> c) : core(std::move(c)) {}

    Q_INVOKABLE void runNext() { core->runNext(); }

private:
    const std::shared_ptr<SerialQueue::Core> core;
};

} // namespace

struct SerialQueue::Timer::Shared {
    std::atomic<bool> cancelled = false;
    QTimer* timer = nullptr; // on the queue's thread only
};

namespace {

void stopTimer(SerialQueue::Timer::Shared& s);

} // namespace

SerialQueue::SerialQueue(const QString& label) : name(label)
{
    auto* thread = new QThread;
    thread->setObjectName(label);
    core = std::make_shared<Core>(thread);
    auto* worker = new Worker(core);
    worker->setObjectName(label);
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    core->worker = worker;
    thread->start(QThread::HighestPriority);
}

SerialQueue::~SerialQueue()
{
    shutdown();
}

bool SerialQueue::isCurrent() const
{
    return core && QThread::currentThread() == core->thread;
}

QObject* SerialQueue::context() const
{
    return core ? core->worker : nullptr;
}

void SerialQueue::post(std::function<void()> work)
{
    if (core)
        core->post(std::move(work));
}

void SerialQueue::postAfter(int ms, std::function<void()> work)
{
    if (!core)
        return;
    QObject* worker = core->worker;
    // A timer of the worker's own, so that one still pending goes with the worker.
    auto arm = [worker, ms, work = std::move(work)]() mutable {
        auto* timer = new QTimer(worker);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work = std::move(work)] {
            timer->deleteLater();
            work();
        });
        timer->start(std::max(ms, 0));
    };
    if (isCurrent())
        arm();
    else
        core->post(std::move(arm));
}

SerialQueue::Timer SerialQueue::every(int intervalMs, std::function<void()> work)
{
    auto shared = std::make_shared<Timer::Shared>();
    if (!core)
        return {};
    QObject* worker = core->worker;
    core->post([worker, shared, intervalMs, work = std::move(work)] {
        if (shared->cancelled)
            return;
        auto* timer = new QTimer(worker);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(std::max(intervalMs, 0));
        QObject::connect(timer, &QTimer::timeout, timer, [shared, work] {
            if (!shared->cancelled)
                work();
        });
        shared->timer = timer;
        timer->start();
        work();
    });
    return Timer(core, shared);
}

void SerialQueue::sync(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    const bool posted = core && core->post([&] {
        work();
        const std::lock_guard guard(lock);
        done = true;
        ended.notify_one();
    });
    std::unique_lock guard(lock);
    ended.wait(guard, [&] { return done || !posted; });
}

void SerialQueue::shutdown()
{
    const std::shared_ptr<Core> c = std::exchange(core, nullptr);
    if (!c)
        return;
    // The last piece of work ends the loop, so everything posted before it still runs.
    c->post([] { QThread::currentThread()->quit(); }, true);
    QThread* thread = c->thread;
    if (QThread::currentThread() == thread) {
        std::thread([thread] {
            thread->wait();
            delete thread;
        }).detach();
        return;
    }
    thread->wait();
    delete thread;
}

namespace {

void stopTimer(SerialQueue::Timer::Shared& s)
{
    if (!s.timer)
        return;
    // Later, not now: the timer may be in the middle of calling its work.
    s.timer->stop();
    s.timer->deleteLater();
    s.timer = nullptr;
}

} // namespace

SerialQueue::Timer::Timer(std::weak_ptr<Core> c, std::shared_ptr<Shared> s)
    : core(std::move(c)), shared(std::move(s))
{
}

SerialQueue::Timer::Timer(Timer&& other) noexcept = default;

SerialQueue::Timer& SerialQueue::Timer::operator=(Timer&& other) noexcept
{
    if (this != &other) {
        cancel();
        core = std::move(other.core);
        shared = std::move(other.shared);
    }
    return *this;
}

SerialQueue::Timer::~Timer()
{
    cancel();
}

void SerialQueue::Timer::cancel()
{
    const std::shared_ptr<Shared> s = std::exchange(shared, nullptr);
    if (!s)
        return;
    s->cancelled = true;
    const std::shared_ptr<Core> c = core.lock();
    if (!c)
        return;
    if (QThread::currentThread() == c->thread)
        stopTimer(*s);
    else
        c->post([s] { stopTimer(*s); });
}

bool SerialQueue::Timer::active() const
{
    const std::shared_ptr<Core> c = core.lock();
    return shared && !shared->cancelled && c;
}

#include "SerialQueue.moc"
