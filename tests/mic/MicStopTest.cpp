#include "mic/StationMic.h"

#include "LogHome.h"
#include "StationMicRig.h"
#include "StationSpeaker.h"
#include "platform/AudioDevices.h"
#include "support/TestBus.h"
#include "support/TestPulse.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

using State = StationMic::State;
using Status = StationMic::Status;
using I = StationMicInspector;

namespace {

using Station = LiveStation;

// A quarter of a second of samples loud enough to light the ring: every chunk of the stand-in
// brings levels for several LED ticks.
QByteArray loudSamples()
{
    QByteArray out;
    for (int i = 0; i < 4000; ++i) {
        const qint32 v = (i % 40 - 20) * 10000000;
        out.append(reinterpret_cast<const char*>(&v), 4);
    }
    return out;
}

void record(FakeAudio::Flags& f, bool on)
{
    f.running = on;
    f.otherInput = on;
}

int cleanupsTo(const FakeSsh& ssh, const QString& host)
{
    int n = 0;
    for (const QStringList& call : ssh.calls())
        n += call.last() == StationMic::cleanupScript() && call.contains(u"root@"_s + host);
    return n;
}

// The first report at or after `from` that is not `state`, with its place.
std::optional<std::pair<qsizetype, Status>> firstNot(const StatusLog& statuses, State state,
                                                     qsizetype from)
{
    std::optional<std::pair<qsizetype, Status>> found;
    waitFor([&] {
        const QList<Status> all = statuses.all();
        for (qsizetype i = from; i < all.size(); ++i)
            if (all[i].state != state) {
                found = std::pair(i, all[i]);
                return true;
            }
        return false;
    });
    return found;
}

// Threads of this process.
int threads()
{
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Connections of this process to the sound server, as the server counts them.
int clients(const TestPulse& pulse)
{
    const QString pid = QString::number(::getpid());
    const QString out = pulse.pactl({u"list"_s, u"clients"_s}).value_or(QString());
    return int(out.count(u"application.process.id = \""_s + pid + u'"'));
}

} // namespace

// The Station leaves the configuration while a stream runs: the owner stops the microphone
// and clears the host. The stream ends as every stop ends it, and then nothing runs, whatever
// the device listeners still say, until the owner starts it again.
TEST(MicStop, NothingRunsAfterStopUntilStart)
{
    MicRig rig({.realClock = true});
    rig.mic->start();
    ASSERT_TRUE(waitFor([&] { return rig.flags->listenersHeld() == 1; }));
    record(*rig.flags, true);
    rig.flags->fireListeners();
    ASSERT_TRUE(reached(rig.statuses, State::streaming).has_value());
    ASSERT_TRUE(waitFor([&] { return rig.streams() == 1; }));
    const qint64 stream = I::streamPid(*rig.mic);

    LogMark log;
    const qsizetype reported = rig.statuses.size();
    rig.mic->stop();
    rig.mic->rebootStation();
    rig.mic->setHost(QString());
    I::drain(*rig.mic);
    EXPECT_EQ(I::state(*rig.mic), State::idle);
    const QStringList stopped = log.fresh();
    ASSERT_EQ(stopped.size(), 1) << stopped.join(u" | "_s).toStdString();
    EXPECT_TRUE(stopped[0].startsWith(u"итог потока: провалов "_s));
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(u"/proc/%1"_s.arg(stream)); }));
    EXPECT_TRUE(waitFor([&] { return cleanupsTo(rig.ssh, u"127.0.0.1"_s) == 1; }));
    EXPECT_EQ(rig.flags->listenersHeld(), 0);

    // A reboot asked meanwhile, listener news still on their way, and a few ticks' time: no
    // tick, no ssh, no status.
    const qsizetype calls = rig.ssh.calls().size();
    for (int i = 0; i < 3; ++i) {
        rig.flags->fireListeners();
        QThread::msleep(StationMic::tickMs);
    }
    I::drain(*rig.mic);
    EXPECT_EQ(rig.ssh.calls().size(), calls);
    EXPECT_EQ(rig.statuses.size(), reported);
    EXPECT_TRUE(log.fresh().isEmpty());
    EXPECT_EQ(rig.flags->listenersMade(), 1);

    rig.mic->setHost(u"127.0.0.2"_s);
    rig.mic->start();
    EXPECT_TRUE(reached(rig.statuses, State::streaming, reported).has_value());
    EXPECT_EQ(rig.flags->listenersHeld(), 1);
    rig.mic->stop();
    rig.mic->cleanupStation(true);
}

TEST(MicStop, ARecorderAfterStopStartsNothingOnTheRealStation)
{
    Station station;
    SKIP_WITHOUT(station);
    station.makeMic();
    station.mic->start();
    // The first tick found the device quiet and listens to it.
    ASSERT_TRUE(waitFor([&] { return I::listening(*station.mic); }));
    station.mic->stop();
    station.mic->setHost(QString());
    I::drain(*station.mic);
    // The control connection and the first probe end.
    ASSERT_TRUE(waitFor([] { return sshChildren().isEmpty(); }));
    LogMark log;
    const QStringList asked = station.speaker.lines(u"commands"_s);
    const qsizetype reported = station.statuses.size();

    const auto recorder = station.pulse.record();
    const quint32 device = AudioDevices::device(u"BlackHole 2ch"_s).value_or(0);
    ASSERT_TRUE(waitFor([&] { return AudioDevices::isRunningSomewhere(device); }));
    // A listener still there would have started a stream by now.
    QThread::msleep(3 * StationMic::tickMs);
    I::drain(*station.mic);
    EXPECT_TRUE(sshChildren().isEmpty());
    EXPECT_TRUE(log.fresh().isEmpty());
    EXPECT_EQ(station.statuses.size(), reported);
    EXPECT_EQ(station.speaker.lines(u"commands"_s), asked);
    recorder->kill();
    recorder->waitForFinished();
    station.mic.reset();
}

// The LED channel is a pipe of one page that the stand-in reads only when told. A line it
// cannot take whole is dropped; one that frees up in time keeps the channel, and what it got
// is whole lines; one full for 2 s is dropped, and the stream goes on.
TEST(MicStop, ALedLineTheChannelCannotTakeWholeIsDropped)
{
    MicRig rig;
    rig.ssh.set(u"stream.out"_s, loudSamples());
    rig.ssh.set(u"stream-repeat"_s);
    rig.ssh.set(u"led-page"_s);
    record(*rig.flags, true);
    I::tick(*rig.mic);
    ASSERT_EQ(I::state(*rig.mic), State::streaming);
    ASSERT_TRUE(rig.narrowLed());
    ASSERT_TRUE(waitFor([&] { return I::ledFullSince(*rig.mic).has_value(); }));
    EXPECT_EQ(*I::ledFullSince(*rig.mic), rig.clock.now());
    // A frame, not "x": a short line still fits where a frame no longer does.
    const QString bright = u"ff"_s.repeated(72);
    rig.clock.advance(StationMic::ledStallMs - 1);
    I::sendRing(*rig.mic, bright);
    EXPECT_TRUE(I::control(*rig.mic));

    rig.ssh.set(u"led-read"_s);
    ASSERT_TRUE(waitFor([&] { return !I::ledFullSince(*rig.mic); }));
    EXPECT_TRUE(I::control(*rig.mic));
    QFile led(rig.ssh.path(u"led"_s));
    ASSERT_TRUE(led.open(QIODevice::ReadOnly));
    QByteArrayList lines = led.readAll().split('\n');
    lines.removeLast(); // after the last line feed: empty, or a line still coming
    ASSERT_GE(lines.size(), 10);
    static const QRegularExpression frame(u"^([0-9a-f]{2})\\1{71}$"_s);
    for (const QByteArray& line : lines)
        EXPECT_TRUE(line == "x" || frame.match(QString::fromLatin1(line)).hasMatch())
            << line.data();

    // The next stream's channel is read by nobody.
    I::stopStream(*rig.mic);
    rig.ssh.unset(u"led-read"_s);
    rig.clock.advance(700);
    I::tick(*rig.mic);
    ASSERT_EQ(I::state(*rig.mic), State::streaming);
    ASSERT_TRUE(rig.narrowLed());
    ASSERT_TRUE(waitFor([&] { return I::ledFullSince(*rig.mic).has_value(); }));
    rig.clock.advance(StationMic::ledStallMs);
    I::sendRing(*rig.mic, bright);
    EXPECT_FALSE(I::control(*rig.mic));
    EXPECT_FALSE(I::ledFullSince(*rig.mic));
    const qint64 decoded = I::received(*rig.mic);
    EXPECT_TRUE(waitFor([&] { return I::received(*rig.mic) > decoded; }));
    EXPECT_EQ(I::state(*rig.mic), State::streaming);
}

// Before, one write to a speaker that read nothing held the queue for ever: no tick, no flush
// answer, and the exit's clean-up waited on it.
TEST(MicStop, ASpeakerThatReadsNothingHoldsNothingUp)
{
    TestBus bus;
    if (!bus.failure().isEmpty())
        GTEST_SKIP() << "dbus: " << bus.failure().toStdString();
    MicRig rig({.realClock = true, .bus = bus.address()});
    VoiceTool voice(bus.address());
    ASSERT_TRUE(voice.answers);
    rig.ssh.set(u"stream.out"_s, loudSamples());
    rig.ssh.set(u"stream-repeat"_s);
    rig.ssh.set(u"led-page"_s);
    record(*rig.flags, true);
    // Should the queue still be held, the microphone cannot be ended: it is left behind.
    struct LeftIfStuck {
        std::unique_ptr<StationMic>& mic;
        ~LeftIfStuck()
        {
            if (testing::Test::HasFailure())
                (void)mic.release();
        }
    } stuck{rig.mic};

    rig.mic->start();
    ASSERT_TRUE(reached(rig.statuses, State::streaming).has_value());
    ASSERT_TRUE(rig.narrowLed());
    // A page of frames fills the channel; it takes nothing for 2 s and is dropped. All the
    // while and after, the tick goes on reporting, 700 ms apart.
    int reports = 0;
    for (int after = 3; after > 0;) {
        const qsizetype n = rig.statuses.size();
        ASSERT_TRUE(rig.statuses.waitForMore(n, 5000)) << reports;
        const std::optional<bool> open = I::controlWithin(*rig.mic, 5000);
        ASSERT_TRUE(open.has_value()) << "the queue is held";
        after -= !*open;
        ASSERT_LT(++reports, 40) << "the channel never stayed full";
    }
    voice.flush(u"f-1"_s, secondsNow());
    ASSERT_TRUE(waitFor([&] { return voice.ids() == QStringList{u"f-1"_s}; }, 5000));
    EXPECT_EQ(I::state(*rig.mic), State::streaming);

    std::atomic<bool> done = false;
    std::thread exit([&] {
        rig.mic->cleanupStation(true);
        done = true;
    });
    if (!waitFor([&] { return done.load(); }, 20000)) {
        exit.detach();
        FAIL() << "the exit's clean-up did not return";
    }
    exit.join();
    EXPECT_TRUE(sshChildren().isEmpty());
}

// The sound server restarts under the stream and gives the device another id: the dead
// output ends the stream at the next tick, and the tick after starts again from the device's
// new id, with a listener of its own in place of the old one.
TEST(MicStop, AnOutputThatDiesMidStreamEndsIt)
{
    MicRig rig;
    record(*rig.flags, true);
    I::tick(*rig.mic);
    ASSERT_EQ(I::state(*rig.mic), State::streaming);
    ASSERT_TRUE(waitFor([&] { return rig.streams() == 1; }));
    rig.statuses.fresh();
    LogMark log;

    rig.flags->failEngines(u"Connection terminated"_s);
    rig.flags->id = 9;
    rig.clock.advance(700);
    I::tick(*rig.mic);
    const QString detail = u"не открыть BlackHole: Connection terminated"_s;
    EXPECT_EQ(I::state(*rig.mic), State::error);
    EXPECT_EQ(rig.statuses.fresh(), (QList<Status>{{State::error, -120.0, detail}}));
    const QStringList logged = log.fresh();
    ASSERT_EQ(logged.size(), 2) << logged.join(u" | "_s).toStdString();
    EXPECT_TRUE(logged[0].startsWith(u"итог потока: провалов "_s));
    EXPECT_EQ(logged[1], u"ошибка "_s + detail);
    EXPECT_FALSE(I::streamID(*rig.mic));

    rig.flags->failEngines({});
    rig.clock.advance(700);
    I::tick(*rig.mic);
    EXPECT_EQ(I::state(*rig.mic), State::streaming);
    EXPECT_EQ(rig.flags->listenersMade(), 2);
    EXPECT_EQ(rig.flags->listenersHeld(), 1);
    EXPECT_TRUE(waitFor([&] { return rig.streams() == 2; }));
}

// Ten times the private sound server is killed under a running stream and started again: by
// turns back before the microphone's queue goes on (so that the tick finds the device as before
// and only the output knows) and after it has seen the device gone, and by turns with the device
// under a new id. The recorder and the server go while the queue waits, so no check is under
// way when they do: the status leaves "слушает" at the tick that notices, whatever the
// machine's load. Each time the stream comes back, and the microphone holds as many threads
// and server connections as before.
TEST(MicStop, ASoundServerThatRestartsIsFollowed)
{
    Station station;
    SKIP_WITHOUT(station);
    station.makeMic();
    auto recorder = station.pulse.record();
    station.mic->start();
    ASSERT_TRUE(station.reached(State::streaming));
    ASSERT_TRUE(waitFor([&] { return I::received(*station.mic) > 0; }));
    // Counted on the queue, where no query of a tick runs meanwhile.
    auto held = [&] {
        return I::onQueue(*station.mic, [&](StationMic&) {
            return std::pair(threads(), clients(station.pulse));
        });
    };
    const auto before = held();
    EXPECT_EQ(before.second, 2); // the listener and the output

    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const bool unseen = i % 2 == 1;
        const bool renumber = i / 2 % 2 == 1;
        qsizetype from = 0;
        {
            const I::Hold hold(*station.mic);
            from = station.statuses.size();
            recorder->kill();
            recorder->waitForFinished();
            station.pulse.kill();
            if (unseen) {
                ASSERT_TRUE(station.pulse.restart(renumber));
            }
        }
        if (!unseen) {
            ASSERT_TRUE(station.reached(State::noDriver, from));
            ASSERT_TRUE(station.pulse.restart(renumber));
        }
        recorder = station.pulse.record();

        // The first report that is not "слушает" is the noticing tick's: before it, at most a
        // tick that found the device and a recorder but had not heard of the output yet.
        const auto left = firstNot(station.statuses, State::streaming, from);
        ASSERT_TRUE(left);
        if (unseen)
            EXPECT_TRUE(left->second.detail.startsWith(u"не открыть BlackHole: "_s))
                << left->second.detail.toStdString();
        else
            EXPECT_EQ(left->second, (Status{State::noDriver, -120.0, u"установи BlackHole 2ch"_s}));
        EXPECT_EQ(left->second.state, unseen ? State::error : State::noDriver);
        // The speaker's sound reaches the new stream.
        ASSERT_TRUE(station.reached(State::streaming, left->first + 1));
        EXPECT_TRUE(waitFor([&] { return I::received(*station.mic) > 0; }));
        EXPECT_EQ(held(), before);
    }

    recorder->kill();
    recorder->waitForFinished();
    station.mic->stop();
    station.mic->cleanupStation(true);
    station.mic.reset();
    EXPECT_TRUE(sshChildren().isEmpty());
    EXPECT_TRUE(station.speaker.lines(u"unexpected"_s).isEmpty());
}
