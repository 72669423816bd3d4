#include "mic/StationMic.h"

#include "LogHome.h"
#include "StationMicRig.h"
#include "StationSpeaker.h"
#include "support/TestBus.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using State = StationMic::State;
using Status = StationMic::Status;

namespace {

// The Station played by the test's sshd and speaker script, answering the health probe with
// what the test writes; the device layer and the clock are the test's.
struct Rig {
    Rig()
    {
        speaker.set(u"probe.out"_s, "RUNNING\n1\n0\n");
        flags->running = true;
        flags->otherInput = true;
    }

    QString unavailable() const
    {
        if (const QString why = speaker.unavailable(); !why.isEmpty())
            return why;
        if (!bus.failure().isEmpty())
            return u"dbus: "_s + bus.failure();
        return {};
    }

    void makeMic()
    {
        StationMic::Options options = speaker.options();
        options.bus = bus.address();
        options.now = [this] { return clock.now(); };
        options.audio = std::make_unique<FakeAudio>(flags);
        mic = std::make_unique<StationMic>(std::move(options));
        mic->setOnStatus(statuses.callback());
        speaker.aim(*mic);
    }

    QStringList commands() const { return speaker.lines(u"commands"_s); }
    qsizetype probes() const { return commands().count(u"probe"_s); }
    std::optional<Status> reached(State state, qsizetype from = 0) const
    {
        return ::reached(statuses, state, from);
    }

    void end()
    {
        mic->stop();
        mic->cleanupStation(true);
        mic.reset();
    }

    StationSpeaker speaker;
    TestBus bus;
    FakeClock clock;
    std::shared_ptr<FakeAudio::Flags> flags = FakeAudio::make();
    StatusLog statuses;
    std::unique_ptr<StationMic> mic;
};

} // namespace

TEST(StationWatch, CrashesBreakTheStreamAndARebootHealsIt)
{
    Rig rig;
    SKIP_WITHOUT(rig);
    rig.makeMic();
    LogMark log;
    rig.mic->start();
    ASSERT_TRUE(rig.reached(State::streaming));
    // The first tick probed: the baseline is 0 and a healthy speaker changes nothing.
    ASSERT_TRUE(waitFor([&] { return rig.probes() == 1; }));
    QThread::msleep(800);
    EXPECT_EQ(rig.probes(), 1);

    // Two minutes later the kernel log holds three crash lines more.
    rig.speaker.set(u"probe.out"_s, "RUNNING\n1\n3\n");
    rig.clock.advance(120'001);
    const QString crashes = u"на Станции падают процессы (3 новых) — нужна перезагрузка"_s;
    const std::optional<Status> broken = rig.reached(State::broken);
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->detail, crashes);
    EXPECT_TRUE(waitFor([&] { return rig.commands().count(u"cleanup"_s) >= 1; }));
    EXPECT_EQ(rig.commands().count(u"stream"_s), 1);

    // The user reboots it: the speaker gets the reboot over a connection of its own.
    const qsizetype before = rig.statuses.size();
    rig.mic->rebootStation();
    const std::optional<Status> rebooting = rig.reached(State::rebooting, before);
    ASSERT_TRUE(rebooting);
    EXPECT_EQ(rebooting->detail, u"Станция перезагружается — около минуты"_s);
    ASSERT_TRUE(waitFor([&] { return rig.commands().contains(u"reboot"_s); }));
    rig.mic->rebootStation(); // refused while rebooting
    QThread::msleep(300);
    EXPECT_EQ(rig.commands().count(u"reboot"_s), 1);

    // The speaker comes back with a fresh kernel log; no probe in the first 20 s.
    rig.speaker.set(u"probe.out"_s, "RUNNING\n1\n0\n");
    const qsizetype probes = rig.probes();
    rig.clock.advance(19'000);
    QThread::msleep(1000);
    EXPECT_EQ(rig.probes(), probes);
    rig.clock.advance(1'500);
    const std::optional<Status> idle = rig.reached(State::idle, before);
    ASSERT_TRUE(idle);
    EXPECT_EQ(rig.probes(), probes + 1);
    // And the device is still in use, so the stream starts again.
    EXPECT_TRUE(rig.reached(State::streaming, before));
    EXPECT_TRUE(waitFor([&] { return rig.commands().count(u"stream"_s) == 2; }));

    const QStringList texts = log.fresh();
    const QStringList expected = {u"сторож: "_s + crashes, u"перезагрузка Станции по кнопке"_s,
                                  u"сторож: Станция снова здорова"_s};
    qsizetype at = 0;
    for (const QString& line : texts)
        if (at < expected.size() && line == expected[at])
            ++at;
    EXPECT_EQ(at, expected.size()) << texts.join(u" | "_s).toStdString();

    rig.end();
    EXPECT_EQ(rig.speaker.lines(u"unexpected"_s), QStringList());
}

TEST(StationWatch, ARebootThatFailsLeavesTheStationBroken)
{
    Rig rig;
    SKIP_WITHOUT(rig);
    rig.speaker.set(u"reboot.status"_s, "3");
    rig.makeMic();
    LogMark log;
    rig.mic->start();
    ASSERT_TRUE(rig.reached(State::streaming));
    ASSERT_TRUE(waitFor([&] { return rig.commands().contains(u"stream"_s); }));

    rig.mic->rebootStation();
    const std::optional<Status> broken = rig.reached(State::broken);
    ASSERT_TRUE(broken) << log.fresh().join(u" | "_s).toStdString();
    EXPECT_EQ(broken->detail, u"Станция не отвечает по SSH — перезагрузи шнуром"_s);
    EXPECT_TRUE(log.fresh().contains(u"перезагрузка: ssh код 3"_s));
    // Broken, the microphone starts no stream; the user may try again.
    EXPECT_EQ(rig.commands().count(u"stream"_s), 1);
    rig.speaker.set(u"reboot.status"_s, "0");
    const qsizetype before = rig.statuses.size();
    rig.mic->rebootStation();
    EXPECT_TRUE(rig.reached(State::rebooting, before));
    EXPECT_TRUE(waitFor([&] { return rig.commands().count(u"reboot"_s) == 2; }));
    rig.end();
}
