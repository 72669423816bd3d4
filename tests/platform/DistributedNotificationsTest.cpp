/*
 * Runs DistributedNotifications over the bus of a TestBus owned by the fixture, with signals sent
 * by gdbus or by a second connection. Handlers run on another thread, so they append to an Inbox
 * and the test's thread waits there for a count. To show that a signal did not arrive, the tests
 * first wait for one that must, then look at the inbox without waiting. Observers are kept in
 * locals, because letting go of one ends its delivery.
 */
#include "platform/DistributedNotifications.h"

#include "support/TestBus.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;
using Notice = DistributedNotifications::Notice;

namespace {

// Notices as the delivery thread hands them over, for the test's thread to wait on.
class Inbox {
public:
    // The lambda keeps a pointer to this inbox, so the inbox has to outlive the observer using it;
    // the tests declare inboxes before observers, which are then destroyed first.
    DistributedNotifications::Handler handler()
    {
        return [this](const Notice& n) {
            const std::lock_guard guard(lock);
            notices.append(n);
            arrived.notify_all();
        };
    }

    // The notices once there are `count`, or what came within the time.
    QList<Notice> wait(qsizetype count, int ms = 5000)
    {
        std::unique_lock guard(lock);
        // The condition is checked before sleeping, so notices that came before the call count
        // too. A time-out is not reported here: the caller gets a shorter list, and its own size
        // check fails.
        arrived.wait_for(guard, std::chrono::milliseconds(ms),
                         [&] { return notices.size() >= count; });
        return notices;
    }

    // Does not wait, so a count taken here says something only after a wait for a signal sent at
    // the same time or later.
    QList<Notice> now()
    {
        const std::lock_guard guard(lock);
        return notices;
    }

private:
    // Guards `notices`, which the handler appends to on the delivery thread while the test reads;
    // readers get a copy, so they hold no lock while checking it.
    std::mutex lock;
    std::condition_variable arrived;
    QList<Notice> notices;
};

class DistributedNotificationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a bus.
        if (!bus.failure().isEmpty())
            GTEST_FAIL() << bus.failure().toStdString();
    }

    // Emits a signal from another process, as a program that is not ours would.
    void emitFromGdbus(const QString& signal, const QStringList& args)
    {
        bool ok = false;
        bus.run(u"/usr/bin/gdbus"_s,
                QStringList{u"emit"_s, u"--session"_s, u"--object-path"_s,
                            u"/some/where"_s, u"--signal"_s, signal} + args,
                &ok);
        // A fatal assertion in a helper leaves only the helper: the test goes on and is already
        // marked as failed.
        ASSERT_TRUE(ok) << signal.toStdString();
    }

    // gtest builds a fixture for each test, and this member outlives the locals of the test body,
    // so the connections close before the bus object goes.
    TestBus bus;
};

} // namespace

TEST_F(DistributedNotificationsTest, AnotherProgramsSignalArrivesWithItsObjectAndUserInfo)
{
    DistributedNotifications center(bus.address());
    ASSERT_TRUE(center.isConnected());
    Inbox flushes, holds;
    auto onFlush = center.observe(u"org.pelorix.Station.flush"_s, flushes.handler());
    auto onHold = center.observe(u"org.pelorix.Station.hold"_s, holds.handler());
    ASSERT_TRUE(onFlush && onHold);

    // Neither of these is a flush: another member, another interface, another signature.
    emitFromGdbus(u"org.pelorix.Station.flushed"_s, {u"'a'"_s, u"@a{sv} {}"_s});
    // `@a{sv}` states the type because an empty `{}` gives gdbus nothing to infer it from; without
    // it the command would fail instead of sending.
    emitFromGdbus(u"org.other.Station.flush"_s, {u"'b'"_s, u"@a{sv} {}"_s});
    // Only the string is sent, so the signature is `s` where a notice has `sa{sv}`.
    emitFromGdbus(u"org.pelorix.Station.flush"_s, {u"'c'"_s});
    // From any path and any sender.
    emitFromGdbus(u"org.pelorix.Station.flush"_s,
                  {u"'req-1'"_s, u"{'id': <'req-1'>, 't': <1800000000.25>, 'n': <int64 7>}"_s});
    emitFromGdbus(u"org.pelorix.Station.hold"_s, {u"''"_s, u"@a{sv} {}"_s});

    const QList<Notice> got = flushes.wait(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].name, u"org.pelorix.Station.flush"_s);
    EXPECT_EQ(got[0].object, u"req-1"_s);
    EXPECT_EQ(got[0].userInfo.value(u"id"_s).toString(), u"req-1"_s);
    // A quarter is a binary fraction, so this number is exact in a double and can be compared
    // without a tolerance.
    EXPECT_EQ(got[0].userInfo.value(u"t"_s).toDouble(), 1800000000.25);
    EXPECT_EQ(got[0].userInfo.value(u"n"_s).toLongLong(), 7);
    EXPECT_EQ(holds.wait(1).size(), 1);
    // The wrong ones were sent first, so they would be here by now.
    EXPECT_EQ(flushes.now().size(), 1);
}

TEST_F(DistributedNotificationsTest, PostedSignalsReachAnotherConnectionInOrder)
{
    DistributedNotifications mic(bus.address());
    DistributedNotifications voice(bus.address());
    Inbox answers;
    auto observer = voice.observe(u"org.pelorix.Station.flushed"_s, answers.handler());
    ASSERT_TRUE(observer);

    // The index goes into both the object and the user info, so a swapped, lost or doubled notice
    // shows at its place: got[7] must carry "id-7" twice.
    for (int i = 0; i < 20; ++i) {
        const QString id = u"id-%1"_s.arg(i);
        ASSERT_TRUE(mic.post(u"org.pelorix.Station.flushed"_s, id, {{u"id"_s, id}}));
    }
    const QList<Notice> got = answers.wait(20);
    ASSERT_EQ(got.size(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(got[i].object, u"id-%1"_s.arg(i));
        EXPECT_EQ(got[i].userInfo, (QVariantMap{{u"id"_s, u"id-%1"_s.arg(i)}}));
    }

    // What another program sees on the bus: the interface, member, path and both arguments.
    QProcess monitor;
    monitor.start(u"/usr/bin/dbus-monitor"_s,
                  {u"--address"_s, bus.address(), u"interface='org.pelorix.Station'"_s});
    ASSERT_TRUE(monitor.waitForStarted());
    QByteArray seen;
    // The monitor may hand over a message in pieces: read on until its last argument is in.
    for (int tries = 0; tries < 50 && !seen.contains("dict entry("); ++tries) {
        // A started process is not yet a listening one, and signals sent before it listens are
        // lost to it, so each round posts again. Fifty rounds of up to 100 ms give up after about
        // five seconds.
        mic.post(u"org.pelorix.Station.flushed"_s, u"x-7"_s, {{u"id"_s, u"x-7"_s}});
        monitor.waitForReadyRead(100);
        seen += monitor.readAllStandardOutput();
    }
    // dbus-monitor runs until it is stopped; waiting afterwards lets the process end before its
    // QProcess is destroyed.
    monitor.kill();
    monitor.waitForFinished();
    EXPECT_TRUE(seen.contains("path=/org/pelorix/Station; interface=org.pelorix.Station; "
                              "member=flushed"))
        << seen.toStdString();
    EXPECT_TRUE(seen.contains("string \"x-7\"")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("dict entry(")) << seen.toStdString();
}

TEST_F(DistributedNotificationsTest, NothingArrivesOnceTheObserverIsGone)
{
    DistributedNotifications center(bus.address());
    DistributedNotifications other(bus.address());
    Inbox kept, dropped;
    auto stays = center.observe(u"org.pelorix.Station.flush"_s, kept.handler());
    // Both observers share one name and one center, so dropping this one must leave the other's
    // delivery intact.
    auto goes = center.observe(u"org.pelorix.Station.flush"_s, dropped.handler());
    ASSERT_TRUE(stays && goes);

    other.post(u"org.pelorix.Station.flush"_s, u"one"_s);
    // Shows that the second observer worked while it was held; otherwise its later silence would
    // prove nothing.
    ASSERT_EQ(dropped.wait(1).size(), 1);
    goes.reset();
    other.post(u"org.pelorix.Station.flush"_s, u"two"_s);
    ASSERT_EQ(kept.wait(2).size(), 2);
    EXPECT_EQ(dropped.now().size(), 1);

    // An observer may outlive its center; it then simply hears nothing.
    {
        DistributedNotifications shortLived(bus.address());
        // The observer is assigned to a variable outside the block, so it is still held when its
        // center is destroyed at the closing brace.
        goes = shortLived.observe(u"org.pelorix.Station.flush"_s, dropped.handler());
        ASSERT_TRUE(goes);
    }
    other.post(u"org.pelorix.Station.flush"_s, u"three"_s);
    ASSERT_EQ(kept.wait(3).size(), 3);
    // Letting go of an observer after its center is gone must work as well.
    goes.reset();
    EXPECT_EQ(dropped.now().size(), 1);
}

TEST_F(DistributedNotificationsTest, NamesThatAreNoSignalAndAMissingBusAreRefused)
{
    DistributedNotifications center(bus.address());
    // In turn: no interface, an interface of one element where D-Bus wants two, an empty member,
    // an empty element, a hyphen, and a member starting with a digit.
    for (const QString& bad : {u"flush"_s, u"Station.flush"_s, u"org.pelorix.Station."_s,
                               u"org..Station.flush"_s, u"org.pelorix.Sta-tion.flush"_s,
                               u"org.pelorix.Station.1flush"_s}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(center.observe(bad, [](const Notice&) {}));
        EXPECT_FALSE(center.post(bad, u"x"_s));
    }

    // No socket exists at this path. The constructor still yields an object, and each call on it
    // has to report failure by its result.
    DistributedNotifications nowhere(u"unix:path=/nonexistent/pelorix-bus"_s);
    EXPECT_FALSE(nowhere.isConnected());
    EXPECT_FALSE(nowhere.observe(u"org.pelorix.Station.flush"_s, [](const Notice&) {}));
    EXPECT_FALSE(nowhere.post(u"org.pelorix.Station.flush"_s, u"x"_s));
}
