/*
 * Runs real /bin/sh children through a ChildRunner that is made, used and destroyed on a
 * SerialQueue, and checks how their ends come back: exit status or signal, kept output, a time
 * limit, and silence when the runner goes first. The callbacks append to an Ends under its mutex,
 * and the test's thread blocks in wait() until enough have come. The runner is reset inside
 * queue.sync, while the queue it refers to still exists.
 */
#include "mic/ChildRunner.h"

#include "mic/SerialQueue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The ends the runner reports, from the queue to the test's thread.
struct Ends {
    ChildRunner::Done done(const QString& name)
    {
        // Holds a bare pointer to this Ends, so the Ends must outlive any callback that can still
        // fire. The name is copied in, as two children may end in either order.
        return [this, name](const ChildRunner::Exit& e) {
            const std::lock_guard g(lock);
            all.append({name, e});
            changed.notify_all();
        };
    }
    bool wait(qsizetype count, int ms = 10000)
    {
        std::unique_lock g(lock);
        // The predicate is checked under the lock before waiting, so ends that came before this
        // call count too. The result is false if fewer than `count` came in time.
        return changed.wait_for(g, std::chrono::milliseconds(ms),
                                [&] { return all.size() >= count; });
    }

    std::mutex lock;
    std::condition_variable changed;
    QList<std::pair<QString, ChildRunner::Exit>> all;
};

QStringList sh(const QString& script)
{
    return {u"-c"_s, script};
}

} // namespace

TEST(ChildRunner, ReportsEachEndOnTheQueueWithItsOutput)
{
    SerialQueue queue(u"station-mic"_s);
    std::unique_ptr<ChildRunner> runner;
    queue.sync([&] { runner = std::make_unique<ChildRunner>(queue, u"/bin/sh"_s); });
    Ends ends;
    bool onQueue = true;
    queue.sync([&] {
        auto checked = [&, d = ends.done(u"lines"_s)](const ChildRunner::Exit& e) {
            // Written before d() takes the lock: once wait() has seen this end, the test's thread
            // may read the flag.
            onQueue = onQueue && queue.isCurrent();
            d(e);
        };
        // The doubled backslashes leave \n for printf to expand. "oops" goes to stderr and must
        // not show up in the output.
        EXPECT_TRUE(runner->run(sh(u"printf 'RUNNING\\n1\\n0\\n'; echo oops >&2; exit 1"_s), true,
                                10000, checked));
        EXPECT_TRUE(runner->run(sh(u"echo unseen; exit 0"_s), false, 10000, ends.done(u"quiet"_s)));
    });
    ASSERT_TRUE(ends.wait(2));
    for (const auto& [name, e] : ends.all) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(e.signal);
        if (name == u"lines"_s) {
            EXPECT_EQ(e.status, 1);
            EXPECT_EQ(e.output, "RUNNING\n1\n0\n");
        } else {
            EXPECT_EQ(e.status, 0);
            EXPECT_EQ(e.output, "");
        }
    }
    EXPECT_TRUE(onQueue);
    queue.sync([&] {
        EXPECT_EQ(runner->running(), 0);
        // A program that is not there never starts and never reports.
        ChildRunner missing(queue, u"/nonexistent/ssh"_s);
        EXPECT_FALSE(missing.run({}, true, 100, ends.done(u"missing"_s)));
        EXPECT_EQ(missing.running(), 0);
        runner.reset();
    });
    EXPECT_EQ(ends.all.size(), 2);
}

TEST(ChildRunner, AChildThatOutlivesItsTimeIsTerminated)
{
    SerialQueue queue(u"station-mic"_s);
    std::unique_ptr<ChildRunner> runner;
    Ends ends;
    QElapsedTimer clock;
    clock.start();
    queue.sync([&] {
        runner = std::make_unique<ChildRunner>(queue, u"/bin/sh"_s);
        // exec makes the sleep the runner's own child instead of a grandchild, so a signal to that
        // one process ends it.
        EXPECT_TRUE(runner->run(sh(u"echo partial; exec sleep 30"_s), true, 300,
                                ends.done(u"hung"_s)));
    });
    ASSERT_TRUE(ends.wait(1));
    EXPECT_GE(clock.elapsed(), 300);
    // Far below the 30 s sleep, so the child was cut short and did not end by itself.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(ends.all[0].second.signal);
    // With `signal` set, `status` holds the signal's number: 15 is SIGTERM.
    EXPECT_EQ(ends.all[0].second.status, 15);
    EXPECT_EQ(ends.all[0].second.output, "partial\n");
    queue.sync([&] { runner.reset(); });
}

TEST(ChildRunner, ChildrenEndWithTheRunnerUnreported)
{
    QTemporaryDir dir;
    SerialQueue queue(u"station-mic"_s);
    Ends ends;
    // A plain one, and one that ignores SIGTERM.
    const QStringList scripts = {u"echo $$ > '%1'; exec sleep 30"_s,
                                 u"trap '' TERM; echo $$ > '%1'; while :; do sleep 0.05; done"_s};
    std::unique_ptr<ChildRunner> runner;
    queue.sync([&] {
        runner = std::make_unique<ChildRunner>(queue, u"/bin/sh"_s);
        for (qsizetype i = 0; i < scripts.size(); ++i)
            EXPECT_TRUE(runner->run(sh(scripts[i].arg(dir.filePath(QString::number(i)))), false,
                                    60000, ends.done(QString::number(i))));
    });
    QList<qint64> pids;
    QElapsedTimer waited;
    waited.start();
    for (qsizetype i = 0; i < scripts.size(); ++i) {
        qint64 pid = 0;
        // The redirection creates the file before echo writes to it, so an empty read gives 0 and
        // is tried again. The 5 s are shared by both children.
        while (pid == 0 && waited.elapsed() < 5000) {
            QFile f(dir.filePath(QString::number(i)));
            if (f.open(QIODevice::ReadOnly))
                pid = f.readAll().trimmed().toLongLong();
        }
        ASSERT_GT(pid, 0);
        pids.append(pid);
    }
    QElapsedTimer ending;
    ending.start();
    queue.sync([&] { runner.reset(); });
    // Neither the 30 s sleep nor the 60 s limit can explain an end this early, and the second
    // child needs more than a SIGTERM.
    EXPECT_LT(ending.elapsed(), 3000);
    // Ended and reaped before the runner is gone, so the queue may end right after it.
    for (qint64 pid : pids)
        EXPECT_FALSE(QFile::exists(u"/proc/%1"_s.arg(pid))) << pid;
    EXPECT_TRUE(ends.all.isEmpty());
}
