#include "mic/SerialQueue.h"

#include "platform/ChildProcess.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// What ran, in order, from whichever thread.
struct Journal {
    std::mutex lock;
    QStringList entries;

    void add(const QString& e)
    {
        const std::lock_guard g(lock);
        entries << e;
    }
    QStringList read()
    {
        const std::lock_guard g(lock);
        return entries;
    }
};

} // namespace

TEST(SerialQueue, RunsWorkOneAtATimeInPostingOrderOnItsOwnThread)
{
    SerialQueue queue(u"station-mic"_s);
    std::vector<int> seen;
    std::atomic<bool> wrongThread = false, overlapped = false;
    std::atomic<int> inside = 0;
    for (int i = 0; i < 500; ++i)
        queue.post([&, i] {
            if (++inside > 1)
                overlapped = true;
            if (!queue.isCurrent() || QThread::currentThread()->objectName() != u"station-mic"_s)
                wrongThread = true;
            seen.push_back(i);
            --inside;
        });
    // Hops from another thread land behind what is already queued.
    std::thread([&] { queue.post([&] { seen.push_back(-1); }); }).join();
    queue.sync([] {});
    ASSERT_EQ(seen.size(), 501u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_EQ(seen.back(), -1);
    EXPECT_FALSE(wrongThread);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, DelayedWorkRunsInDeadlineOrderAndNeverEarly)
{
    SerialQueue queue(u"station-mic"_s);
    Journal journal;
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> lateAt = 0;
    queue.postAfter(120, [&] {
        lateAt = clock.elapsed();
        journal.add(u"120 ms"_s);
    });
    queue.postAfter(30, [&] { journal.add(u"30 ms"_s); });
    queue.post([&] { journal.add(u"now"_s); });
    ASSERT_TRUE(spinUntil([&] { return journal.read().size() == 3; }, 5000));
    EXPECT_EQ(journal.read(), QStringList({u"now"_s, u"30 ms"_s, u"120 ms"_s}));
    EXPECT_GE(lateAt.load(), 120);
}

TEST(SerialQueue, RepeatingTimerRunsAtOnceThenEveryIntervalUntilCancelled)
{
    SerialQueue queue(u"station-mic"_s);
    std::atomic<int> fast = 0, slow = 0;
    SerialQueue::Timer timer = queue.every(10, [&] { ++fast; });
    // Cancelled from its own work, on the queue: no run after that.
    std::optional<SerialQueue::Timer> self;
    queue.sync([&] {
        self = queue.every(10, [&] {
            if (++slow == 3)
                self->cancel();
        });
    });
    ASSERT_TRUE(spinUntil([&] { return fast >= 5; }, 5000));
    EXPECT_TRUE(timer.active());

    // Cancelled from this thread: once the queue has passed the cancel, nothing more runs.
    timer.cancel();
    EXPECT_FALSE(timer.active());
    queue.sync([] {});
    const int stopped = fast;
    QThread::msleep(60);
    queue.sync([] {});
    EXPECT_EQ(fast.load(), stopped);
    EXPECT_EQ(slow.load(), 3);

    // The first run does not wait for the interval.
    std::atomic<int> once = 0;
    SerialQueue::Timer hourly = queue.every(3'600'000, [&] { ++once; });
    queue.sync([] {});
    EXPECT_EQ(once.load(), 1);
}

TEST(SerialQueue, HandlersOfAnOwnerThatIsGoneDoNothing)
{
    struct Owner {
        int runs = 0;
    };
    SerialQueue queue(u"station-mic"_s);
    auto owner = std::make_shared<Owner>();
    const std::weak_ptr<Owner> weak = owner;
    queue.post(SerialQueue::weakly(weak, [](Owner& o) { ++o.runs; }));
    queue.sync([] {});
    EXPECT_EQ(owner->runs, 1);

    // The owner goes while its work waits behind a slow piece: that work does nothing.
    std::atomic<bool> ran = false;
    queue.post([] { QThread::msleep(50); });
    queue.post(SerialQueue::weakly(weak, [&](Owner&) { ran = true; }));
    owner.reset();
    queue.sync([] {});
    EXPECT_FALSE(ran);

    // A timer of the owner keeps ticking uselessly no more: every run finds it gone.
    auto second = std::make_shared<Owner>();
    std::atomic<int> ticks = 0;
    SerialQueue::Timer t =
        queue.every(5, SerialQueue::weakly(std::weak_ptr(second), [&](Owner&) { ++ticks; }));
    ASSERT_TRUE(spinUntil([&] { return ticks >= 2; }, 5000));
    second.reset();
    queue.sync([] {});
    const int before = ticks;
    QThread::msleep(30);
    EXPECT_EQ(ticks.load(), before);
}

TEST(SerialQueue, ShutdownLetsPostedWorkFinishDropsLaterWorkAndJoins)
{
    Journal journal;
    std::atomic<bool> delayedRan = false, lateRan = false;
    SerialQueue::Timer leftOver; // outlives its queue
    {
        SerialQueue queue(u"station-mic"_s);
        queue.post([&] {
            QThread::msleep(100);
            journal.add(u"slow"_s);
        });
        queue.post([&] { journal.add(u"after"_s); });
        queue.postAfter(2000, [&] { delayedRan = true; });
        leftOver = queue.every(3'600'000, [] {});
        queue.shutdown();
        // Joined: what was posted has run. Nothing runs once it is shut, and a second
        // shutdown is harmless.
        EXPECT_EQ(journal.read(), QStringList({u"slow"_s, u"after"_s}));
        queue.post([&] { lateRan = true; });
        queue.sync([&] { lateRan = true; });
        queue.shutdown();
    }
    EXPECT_FALSE(leftOver.active());
    EXPECT_FALSE(delayedRan);
    EXPECT_FALSE(lateRan);
}

TEST(SerialQueue, MayBeDestroyedByItsOwnWork)
{
    auto* queue = new SerialQueue(u"station-mic"_s);
    QSemaphore bothPosted;
    std::atomic<bool> deleted = false, behind = false;
    queue->post([&] {
        bothPosted.acquire();
        delete queue;
        deleted = true;
    });
    // Posted before the queue went: it still runs.
    queue->post([&] { behind = true; });
    bothPosted.release();
    ASSERT_TRUE(spinUntil([&] { return deleted && behind; }, 5000));
}

TEST(SerialQueue, HostsChildProcessesWhoseCallbacksRunOnIt)
{
    SerialQueue queue(u"station-mic"_s);
    std::unique_ptr<ChildProcess> child; // touched on the queue only
    std::atomic<bool> started = false, exited = false, offQueue = false;
    QByteArray output;
    queue.sync([&] {
        child = std::make_unique<ChildProcess>(
            u"/bin/sh"_s, QStringList{u"-c"_s, u"printf one; sleep 0.05; printf two"_s});
        child->onOutput([&](const QByteArray& b) {
            offQueue = offQueue || !queue.isCurrent();
            output += b;
        });
        child->onExit([&](int) {
            offQueue = offQueue || !queue.isCurrent();
            child.reset(); // the way a stream's end forgets its child
            exited = true;
        });
        started = child->start();
    });
    ASSERT_TRUE(started);
    ASSERT_TRUE(spinUntil([&] { return exited.load(); }, 5000));
    queue.sync([&] { EXPECT_EQ(output, "onetwo"); });
    EXPECT_FALSE(offQueue);
}
