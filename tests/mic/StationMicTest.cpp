#include "mic/StationMic.h"

#include "LogHome.h"
#include "StationMicRig.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using State = StationMic::State;
using Status = StationMic::Status;
using I = StationMicInspector;

namespace {

// Logged when a stream ends without having delivered any sound: no gaps, nothing dropped, and the
// reserve still at its 350 ms target.
const QString summaryOfAnEmptyStream =
    u"итог потока: провалов 0 (0 мс тишины), сброшено 0 мс, макс. запас 0 мс, цель запаса 350 мс"_s;

// What a tick finds: no device, a device nobody runs, one that another program records from, or
// one that runs with no other program recording.
enum class Device { absent, quiet, recorded, alone };

// One tick and all it may cause. An empty list is a demand too: the tick must report or log
// nothing.
struct Step {
    qint64 afterMs; // the clock moves this far before the tick
    Device device;
    State state;
    QList<Status> reported;
    QStringList logged;
    int streams; // stream launches so far; -1: not counted (a child killed at once may not
                 // have noted its call)
};

// Steps share one microphone, so each builds on the state, clock and launch count the steps before
// it left.
struct Timeline {
    const char* name;
    // The forced state also takes the starting time as the start of the reboot, so the steps'
    // afterMs add up to the reboot's age.
    std::optional<State> from; // forced before the first step (at its time)
    QString engineError;
    QList<Step> steps;
};

Status st(State s, const QString& detail = {}, double level = -120.0)
{
    return Status{s, level, detail};
}

// The limits are tested on both sides. Lingering begins with the third tick alone; 30000 ms later
// it still holds, and 1 ms more ends it. A reboot likewise holds at 240000 ms and breaks at
// 240001.
QList<Timeline> timelines()
{
    const QString rebootGone = u"Станция не вернулась после перезагрузки — проверь питание"_s;
    const QString noEngine = u"не открыть BlackHole: Нет такой сущности"_s;
    const QString listening = u"слушает "_s;
    const QString idleLine = u"ждёт "_s;
    // The first three steps of a timeline that starts a stream and lets it linger.
    const QList<Step> toLingering = {
        {0, Device::recorded, State::streaming, {st(State::streaming)}, {listening}, 1},
        {700, Device::alone, State::streaming, {}, {}, 1},
        {700, Device::alone, State::streaming, {}, {}, 1},
        {700, Device::alone, State::lingering, {st(State::lingering)}, {u"дослушивает "_s}, 1},
    };
    return {
        {"no driver is logged once, and its return waits",
         std::nullopt,
         {},
         {
             {0, Device::absent, State::noDriver,
              {st(State::noDriver, u"установи BlackHole 2ch"_s)},
              {u"нет драйвера BlackHole установи BlackHole 2ch"_s}, 0},
             {700, Device::absent, State::noDriver, {}, {}, 0},
             {700, Device::quiet, State::idle, {st(State::idle)}, {idleLine}, 0},
             {700, Device::quiet, State::idle, {}, {}, 0},
         }},
        {"a recorder starts the stream, which reports every tick",
         std::nullopt,
         {},
         {
             {0, Device::quiet, State::idle, {}, {}, 0},
             {700, Device::recorded, State::streaming, {st(State::streaming)}, {listening}, 1},
             {700, Device::recorded, State::streaming, {st(State::streaming)}, {}, 1},
         }},
        {"three ticks in a row alone make it linger",
         std::nullopt,
         {},
         {
             {0, Device::recorded, State::streaming, {st(State::streaming)}, {listening}, 1},
             {700, Device::alone, State::streaming, {}, {}, 1},
             {700, Device::alone, State::streaming, {}, {}, 1},
             {700, Device::recorded, State::streaming, {st(State::streaming)}, {}, 1},
             {700, Device::alone, State::streaming, {}, {}, 1},
             {700, Device::alone, State::streaming, {}, {}, 1},
             {700, Device::alone, State::lingering, {st(State::lingering)}, {u"дослушивает "_s},
              1},
         }},
        {"a recorder back takes the same stream up again",
         std::nullopt,
         {},
         toLingering + QList<Step>{
                           {20000, Device::recorded, State::streaming, {st(State::streaming)},
                            {u"подхвачено из дослушивания"_s, listening}, 1},
                       }},
        {"lingering ends only strictly after 30 s",
         std::nullopt,
         {},
         toLingering + QList<Step>{
                           {30000, Device::alone, State::lingering, {}, {}, 1},
                           {1, Device::alone, State::idle, {st(State::idle)},
                            {summaryOfAnEmptyStream}, 1},
                           {700, Device::quiet, State::idle, {}, {}, 1},
                       }},
        {"a reboot that takes more than 240 s breaks, and a missing device wins",
         State::rebooting,
         {},
         {
             {240000, Device::recorded, State::rebooting, {}, {}, 0},
             {1, Device::recorded, State::broken, {st(State::broken, rebootGone)},
              {u"Станция сбоит — нужна перезагрузка "_s + rebootGone}, 0},
             {700, Device::recorded, State::broken, {}, {}, 0},
             {700, Device::absent, State::noDriver,
              {st(State::noDriver, u"установи BlackHole 2ch"_s)},
              {u"нет драйвера BlackHole установи BlackHole 2ch"_s}, 0},
         }},
        {"an error falls back to idle once",
         State::error,
         {},
         {
             {0, Device::quiet, State::idle, {st(State::idle)}, {idleLine}, 0},
             {700, Device::quiet, State::idle, {}, {}, 0},
         }},
        {"an engine that cannot start ends the stream, and the next tick tries again",
         std::nullopt,
         u"Нет такой сущности"_s,
         {
             {0, Device::recorded, State::error, {st(State::error, noEngine)},
              {summaryOfAnEmptyStream, u"ошибка "_s + noEngine}, -1},
             {700, Device::recorded, State::error, {st(State::error, noEngine)},
              {summaryOfAnEmptyStream, u"ошибка "_s + noEngine}, -1},
         }},
    };
}

// Recorded and alone both leave the device running; only otherInput tells them apart, and that is
// what moves a stream towards lingering.
void setDevice(FakeAudio::Flags& f, Device d)
{
    f.present = d != Device::absent;
    f.running = d == Device::recorded || d == Device::alone;
    f.otherInput = d == Device::recorded;
}

} // namespace

// Each timeline gets a rig of its own, so no count of lone ticks and no launch carries over to the
// next.
TEST(StationMicStates, Timelines)
{
    for (const Timeline& t : timelines()) {
        SCOPED_TRACE(t.name);
        MicRig rig({.engineError = t.engineError});
        if (t.from)
            I::force(*rig.mic, *t.from, rig.clock.now());
        int number = 0;
        for (const Step& step : t.steps) {
            SCOPED_TRACE(number++);
            rig.clock.advance(step.afterMs);
            setDevice(*rig.flags, step.device);
            // Marked after the clock and flags are set and just before the tick, so only this
            // tick's texts are compared.
            LogMark log;
            I::tick(*rig.mic);
            EXPECT_EQ(I::state(*rig.mic), step.state);
            EXPECT_EQ(rig.statuses.fresh(), step.reported);
            EXPECT_EQ(log.fresh(), step.logged);
            if (step.streams < 0)
                continue;
            // The stand-in notes its call a moment after it was started.
            EXPECT_TRUE(waitFor([&] { return rig.streams() == step.streams; }, 3000))
                << rig.streams() << " streams, not " << step.streams;
        }
        // The wait above returns as soon as the count matches. This pause gives a surplus launch
        // time to be noted before the count is checked once more.
        QThread::msleep(50);
        if (t.steps.last().streams >= 0) {
            EXPECT_EQ(rig.streams(), t.steps.last().streams);
        }
    }
}

// The third quick failure in a row brings a 15 s pause. During it a tick must start nothing, even
// with another program recording.
TEST(StationMicStates, RetryPauseHoldsEvenARunningDevice)
{
    MicRig rig;
    setDevice(*rig.flags, Device::recorded);
    // The first two failures bring no pause, so the next tick starts a new stream at once; the
    // third leaves the microphone in its pause.
    for (int i = 0; i < 3; ++i) {
        I::tick(*rig.mic);
        rig.clock.advance(2000);
        rig.endStream();
    }
    // Throws away the reports of the three failures, so that the check for silence below sees only
    // the paused tick.
    rig.statuses.fresh();
    const int streams = rig.streams();
    // One millisecond short of the 15 s: still in error, with no report and no launch. The next
    // millisecond ends the pause.
    rig.clock.advance(14999);
    I::tick(*rig.mic);
    EXPECT_EQ(I::state(*rig.mic), State::error);
    EXPECT_TRUE(rig.statuses.fresh().isEmpty());
    EXPECT_EQ(rig.streams(), streams);
    rig.clock.advance(1);
    I::tick(*rig.mic);
    EXPECT_EQ(I::state(*rig.mic), State::streaming);
    EXPECT_TRUE(waitFor([&] { return rig.streams() == streams + 1; }));
}

// A stream that lived less than 5 s counts as a quick failure. From the third in a row on, each
// adds 15 s of pause, up to 120 s.
TEST(StationMicStreams, QuickFailuresBackOffAndALongStreamEndsTheSeries)
{
    MicRig rig;
    setDevice(*rig.flags, Device::recorded);
    const QString noAnswer = u"Станция не ответила по SSH"_s;
    auto pause = [](int s) { return u"Станция сбоит, пауза %1 с"_s.arg(s); };
    // Each stream lives the given time, then its connection drops; after a pause the clock
    // moves past it before the next start.
    struct Failure {
        // Time from the tick that starts the stream to the loss of its connection.
        qint64 livedMs;
        QString detail;
        // Seconds to wait before the next start; 0 means the very next tick may start one.
        int pause;
    };
    // The n-th quick failure pauses 15 * (n - 2) s: the third 15, the tenth 120. The eleventh
    // would give 135 and stays at 120.
    const QList<Failure> series = {
        {2000, noAnswer, 0},   {2000, noAnswer, 0},   {2000, pause(15), 15},
        {2000, pause(30), 30}, {2000, pause(45), 45}, {2000, pause(60), 60},
        {2000, pause(75), 75}, {2000, pause(90), 90}, {2000, pause(105), 105},
        {2000, pause(120), 120}, {2000, pause(120), 120},
        // 5 s is no longer quick: the count goes back to 1, so the second quick one pauses.
        {5000, noAnswer, 0},   {4999, noAnswer, 0},   {2000, pause(15), 15},
    };
    int n = 0;
    for (const Failure& f : series) {
        SCOPED_TRACE(n++);
        I::tick(*rig.mic);
        ASSERT_EQ(I::state(*rig.mic), State::streaming);
        rig.clock.advance(f.livedMs);
        const Status ended = rig.endStream();
        EXPECT_EQ(ended, st(State::error, f.detail));
        EXPECT_EQ(I::state(*rig.mic), State::error);
        // Moves to the exact end of the pause and no further, so the next tick's start also proves
        // that the pause is not longer than announced.
        rig.clock.advance(f.pause * 1000);
    }
    // One launch for each row, so no failure was followed by an extra attempt.
    EXPECT_EQ(rig.streams(), series.size());
}

// Ending the child on purpose also makes it exit, and that exit must not be taken for a lost
// connection.
TEST(StationMicStreams, StoppingTheStreamNeverReportsAnError)
{
    MicRig rig;
    setDevice(*rig.flags, Device::recorded);
    I::tick(*rig.mic);
    ASSERT_EQ(I::state(*rig.mic), State::streaming);
    // Taken while the stream runs, because the child has to be followed after the microphone has
    // let go of it.
    const qint64 pid = I::streamPid(*rig.mic);
    rig.statuses.fresh();
    LogMark log;
    I::stopStream(*rig.mic);
    // The child is gone for good, and its end reported nothing.
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(u"/proc/%1"_s.arg(pid)); }));
    // Leaves time for a late report of the child's exit to reach the queue before the state and
    // reports are checked.
    QThread::msleep(100);
    EXPECT_EQ(I::state(*rig.mic), State::idle);
    EXPECT_TRUE(rig.statuses.fresh().isEmpty());
    // One summary per started stream; a second stop without a stream writes none.
    I::stopStream(*rig.mic);
    // The mark was set before the first stop, so this covers both stops.
    EXPECT_EQ(log.fresh(), QStringList{summaryOfAnEmptyStream});
}

// Output of a stopped child may still be on its way; it must reach neither the sample count after
// the stop nor the next stream.
TEST(StationMicStreams, BytesOfAnEndedStreamAreNeverDecoded)
{
    MicRig rig;
    QByteArray samples;
    // A ramp from -200000000 to 190000000, repeated every 40 samples, which stays well inside 32
    // bits.
    for (int i = 0; i < 1000; ++i) {
        const qint32 v = (i % 40 - 20) * 10000000;
        samples.append(reinterpret_cast<const char*>(&v), 4);
    }
    rig.ssh.set(u"stream.out"_s, samples);
    rig.ssh.set(u"stream-repeat"_s);
    setDevice(*rig.flags, Device::recorded);
    I::tick(*rig.mic);
    // One pass of the file holds 1000 samples, so 3000 shows that the child is repeating it and
    // will still be writing when the stop comes.
    ASSERT_TRUE(waitFor([&] { return I::received(*rig.mic) >= 3000; }));

    // The device goes away mid-stream: the stream stops while its child still writes.
    setDevice(*rig.flags, Device::absent);
    I::tick(*rig.mic);
    ASSERT_EQ(I::state(*rig.mic), State::noDriver);
    // Read after the tick that stopped the stream, so any later growth could only come from the
    // old child's bytes.
    const qint64 atStop = I::received(*rig.mic);
    QThread::msleep(300);
    EXPECT_EQ(I::received(*rig.mic), atStop);

    // A new stream that sends nothing decodes nothing of the old one's.
    rig.ssh.unset(u"stream-repeat"_s);
    rig.ssh.unset(u"stream.out"_s);
    setDevice(*rig.flags, Device::recorded);
    rig.clock.advance(700);
    I::tick(*rig.mic);
    ASSERT_EQ(I::state(*rig.mic), State::streaming);
    QThread::msleep(300);
    EXPECT_EQ(I::received(*rig.mic), 0);
}

// Losing the LED channel must not cost the sound: the stream lingers and is taken up again without
// it.
TEST(StationMicStreams, AClosedLedChannelIsDroppedQuietly)
{
    MicRig rig;
    rig.ssh.set(u"stream-deaf"_s);
    setDevice(*rig.flags, Device::recorded);
    I::tick(*rig.mic);
    ASSERT_EQ(I::state(*rig.mic), State::streaming);
    EXPECT_TRUE(I::control(*rig.mic));
    const qint64 pid = I::streamPid(*rig.mic);
    // Waits until the child has closed its standard input. Before that, a write would still fit in
    // the pipe and succeed.
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(u"/proc/%1/fd/0"_s.arg(pid)); }));

    // Lingering blanks the ring: the write fails, the channel goes, nothing else changes.
    setDevice(*rig.flags, Device::alone);
    // The clock stands still here: lingering is reached by counting three ticks, not by time
    // passed.
    for (int i = 0; i < 3; ++i)
        I::tick(*rig.mic);
    EXPECT_EQ(I::state(*rig.mic), State::lingering);
    EXPECT_FALSE(I::control(*rig.mic));
    setDevice(*rig.flags, Device::recorded);
    I::tick(*rig.mic);
    EXPECT_EQ(I::state(*rig.mic), State::streaming);
}

TEST(StationMicLifecycle, StartWithoutAHostDoesNothing)
{
    MicRig rig;
    // The rig sets a host of its own, so it has to be cleared first.
    rig.mic->setHost(QString());
    LogMark log;
    rig.mic->start();
    // Real time, long enough for a first tick to show itself if one had been started.
    QThread::msleep(200);
    EXPECT_TRUE(log.fresh().isEmpty());
    EXPECT_EQ(rig.statuses.size(), 0);
    EXPECT_TRUE(rig.ssh.calls().isEmpty());
    // And the exit's clean-up without a host runs nothing either.
    rig.mic->cleanupStation(true);
    EXPECT_TRUE(rig.ssh.calls().isEmpty());
}

// The first tick must not wait for a timer period: its report is due within 300 ms, less than the
// 700 ms the timelines put between ticks.
TEST(StationMicLifecycle, TheFirstTickRunsAtOnce)
{
    MicRig rig({.realClock = true});
    setDevice(*rig.flags, Device::absent);
    LogMark log;
    rig.mic->start();
    EXPECT_TRUE(rig.statuses.waitForMore(0, 300));
    // The order counts: the start is logged before the first tick's finding.
    EXPECT_EQ(log.fresh(), (QStringList{u"старт наблюдения"_s,
                                        u"нет драйвера BlackHole установи BlackHole 2ch"_s}));
    rig.mic->stop();
}

// The owner hands host and port over while the queue works: every command carries a host
// with its own port, and each stop's clean-up still goes to the Station that was stopped.
TEST(StationMicLifecycle, HostAndPortReachTheQueueInTheirOrder)
{
    MicRig rig({.realClock = true});
    rig.ssh.unset(u"master-alive"_s);
    setDevice(*rig.flags, Device::recorded);
    constexpr int stations = 12;
    auto streamsTo = [&](const QString& host) {
        int n = 0;
        for (const QStringList& call : rig.ssh.calls())
            n += call.contains(u"root@"_s + host) && call.last() == StationMic::streamScript();
        return n;
    };
    // Host and port change right after the stop, with no wait between, so a clean-up that read
    // them late would go to the new Station.
    for (int i = 1; i <= stations; ++i) {
        if (i > 1)
            rig.mic->stop();
        const QString host = u"127.0.0.%1"_s.arg(i);
        rig.mic->setHost(host);
        rig.mic->setPort(QString::number(2200 + i));
        rig.mic->start();
        // The stream must be noted before the next round stops it, so that every Station has had
        // one to clean up after.
        ASSERT_TRUE(waitFor([&] { return streamsTo(host) > 0; })) << i;
    }
    rig.mic->stop();
    // One clean-up more for the last Station, on top of the one its stop brings.
    rig.mic->cleanupStation(true);

    QMap<int, int> cleanups;
    for (const QStringList& call : rig.ssh.calls()) {
        const qsizetype p = call.indexOf(u"-p"_s);
        ASSERT_GE(p, 0) << call.join(u' ').toStdString();
        const QString target = call.value(p + 2);
        ASSERT_TRUE(target.startsWith(u"root@127.0.0."_s));
        const int i = target.mid(13).toInt();
        EXPECT_EQ(call.value(p + 1), QString::number(2200 + i));
        if (call.last() == StationMic::cleanupScript())
            ++cleanups[i];
    }
    // Stations 1 to 11 were stopped once each; the twelfth was stopped and then cleaned up again.
    for (int i = 1; i <= stations; ++i)
        EXPECT_EQ(cleanups.value(i), i < stations ? 1 : 2) << i;
    // A child that has exited but was not reaped would show here as well.
    EXPECT_TRUE(sshChildren().isEmpty());
}

// Compares whole lists, order included, because the host must follow the options and a remote
// script must come last.
TEST(StationMicCommands, ArgumentListsAreExact)
{
    const QString s = u"/h/Library/Caches/Pelorix/ssh-station"_s;
    const QString path = u"ControlPath="_s + s;
    struct Case {
        const char* name;
        QStringList got, want;
    };
    // BatchMode keeps ssh from asking for a password, which nobody could answer here.
    // ControlMaster=no lets a command share an existing connection without becoming the master
    // itself.
    const QList<Case> cases = {
        {"stream", StationMic::streamArguments(s, u"st.local"_s, u"2222"_s),
         {u"-o"_s, u"ControlMaster=no"_s, u"-o"_s, path, u"-o"_s, u"BatchMode=yes"_s, u"-o"_s,
          u"ConnectTimeout=5"_s, u"-o"_s, u"ServerAliveInterval=10"_s, u"-p"_s, u"2222"_s,
          u"root@st.local"_s, StationMic::streamScript()}},
        {"clean-up", StationMic::cleanupArguments(s, u"st.local"_s, u"22"_s),
         {u"-o"_s, u"ControlMaster=no"_s, u"-o"_s, path, u"-o"_s, u"BatchMode=yes"_s, u"-o"_s,
          u"ConnectTimeout=4"_s, u"-p"_s, u"22"_s, u"root@st.local"_s,
          StationMic::cleanupScript()}},
        {"control-connection test", StationMic::masterCheckArguments(s, u"st.local"_s, u"2222"_s),
         {u"-O"_s, u"check"_s, u"-o"_s, u"BatchMode=yes"_s, u"-o"_s, path, u"-o"_s,
          u"ProxyCommand=false"_s, u"-p"_s, u"2222"_s, u"root@st.local"_s}},
        {"control connection", StationMic::masterArguments(s, u"st.local"_s, u"2222"_s),
         {u"-M"_s, u"-N"_s, u"-o"_s, u"ConnectTimeout=4"_s, u"-o"_s,
          u"ServerAliveInterval=10"_s, u"-o"_s, u"ServerAliveCountMax=2"_s, u"-o"_s,
          u"BatchMode=yes"_s, u"-o"_s, path, u"-p"_s, u"2222"_s, u"root@st.local"_s}},
        {"control connection's end", StationMic::masterExitArguments(s, u"st.local"_s, u"2222"_s),
         {u"-O"_s, u"exit"_s, u"-o"_s, u"BatchMode=yes"_s, u"-o"_s, path, u"-o"_s,
          u"ProxyCommand=false"_s, u"-p"_s, u"2222"_s, u"root@st.local"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;

    // The lengths pin both scripts: an edit that changes one has to change its number here too.
    // The stream's script opens with the whole clean-up, so it clears the Station before it
    // starts.
    EXPECT_EQ(StationMic::cleanupScript().size(), 250);
    EXPECT_EQ(StationMic::streamScript().size(), 463);
    EXPECT_TRUE(StationMic::streamScript().startsWith(StationMic::cleanupScript() + u"; off() {"_s));

    MicRig rig;
    EXPECT_EQ(rig.mic->controlPath(), logHome() + u"/Library/Caches/Pelorix/ssh-station"_s);
    // ssh adds a suffix of its own while it binds the socket; a Unix socket path holds 108.
    EXPECT_LT(rig.mic->controlPath().toUtf8().size(), 104 - 20);
}
