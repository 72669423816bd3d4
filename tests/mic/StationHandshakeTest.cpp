#include "mic/StationMic.h"

#include "LogHome.h"
#include "StationMicRig.h"
#include "StationSpeaker.h"
#include "support/TestBus.h"
#include "support/TestPulse.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace Qt::StringLiterals;

using State = StationMic::State;

namespace {

// The Station played by the test's sshd and speaker script, the output device by a private
// sound server, the voice tool by a client on a private bus, all for real.
struct Station {
    QString unavailable() const
    {
        if (const QString why = speaker.unavailable(); !why.isEmpty())
            return why;
        if (!pulse.failure().isEmpty())
            return u"pulseaudio: "_s + pulse.failure();
        if (!bus.failure().isEmpty())
            return u"dbus: "_s + bus.failure();
        return {};
    }

    void makeMic()
    {
        StationMic::Options options = speaker.options();
        options.bus = bus.address();
        mic = std::make_unique<StationMic>(std::move(options));
        mic->setOnStatus(statuses.callback());
        mic->setNoiseSuppression(false);
        speaker.aim(*mic);
    }

    // The LED lines so far, without their times.
    QStringList led() const
    {
        QStringList out;
        for (const QString& line : speaker.lines(u"led"_s))
            out.append(line.section(u' ', 1));
        return out;
    }
    bool reached(State state) const { return ::reached(statuses, state).has_value(); }

    // Ends the microphone, and the recording program when there is one.
    void end(QProcess* recorder = nullptr)
    {
        if (recorder) {
            recorder->kill();
            recorder->waitForFinished();
        }
        mic->stop();
        mic->cleanupStation(true);
        mic.reset();
    }

    TestPulse pulse;
    StationSpeaker speaker;
    TestBus bus;
    StatusLog statuses;
    std::unique_ptr<StationMic> mic;
};

} // namespace

TEST(StationHandshake, AFlushIsAnsweredOnceItsMomentHasBeenPlayed)
{
    Station station;
    SKIP_WITHOUT(station);
    station.makeMic();
    VoiceTool voice(station.bus.address());
    ASSERT_TRUE(voice.answers);
    LogMark log;

    // Nothing plays yet: the answer comes at once, and nothing is logged of it.
    station.mic->start();
    voice.flush(u"idle-1"_s, secondsNow());
    ASSERT_TRUE(waitFor([&] { return voice.ids() == QStringList{u"idle-1"_s}; }, 5000));
    EXPECT_EQ(voice.all()[0].second, u"idle-1"_s);
    for (const QString& line : log.fresh())
        EXPECT_FALSE(line.startsWith(u"хвост"_s)) << line.toStdString();

    const auto recorder = station.pulse.record();
    ASSERT_TRUE(station.reached(State::streaming));
    // The ring lights while listening.
    ASSERT_TRUE(waitFor([&] { return station.led().size() >= 5; }, 5000));

    // Two utterances end: each answer comes after its moment has been played (the jitter
    // buffer holds 350 ms), in order, once each.
    QElapsedTimer since;
    since.start();
    voice.flush(u"utt-1"_s, secondsNow());
    voice.flush(u"utt-2"_s, secondsNow());
    ASSERT_TRUE(waitFor([&] { return voice.ids().size() == 3; }, 5000)) << voice.ids().size();
    const qint64 took = since.elapsed();
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 1900);
    QThread::msleep(200);
    EXPECT_EQ(voice.ids(), (QStringList{u"idle-1"_s, u"utt-1"_s, u"utt-2"_s}));

    QStringList tails;
    for (const QString& line : log.fresh())
        if (line.startsWith(u"хвост для QelVoice: "_s))
            tails.append(line);
    ASSERT_EQ(tails.size(), 2) << tails.join(u" | "_s).toStdString();
    for (const QString& line : tails)
        EXPECT_TRUE(line.startsWith(u"хвост для QelVoice: отдан (ждали отсчёт "_s))
            << line.toStdString();

    // The first request gave the ring up: one blank, and no frames until the hold notice.
    QStringList led = station.led();
    const qsizetype blank = led.lastIndexOf(u"x"_s);
    ASSERT_GE(blank, 0);
    QThread::msleep(300);
    led = station.led();
    EXPECT_EQ(led.size(), blank + 1) << "frames while released";
    EXPECT_EQ(led.count(u"x"_s), 1);
    voice.hold();
    EXPECT_TRUE(waitFor([&] { return station.led().size() > blank + 3; }, 3000));

    station.end(recorder.get());
    EXPECT_TRUE(station.speaker.lines(u"unexpected"_s).isEmpty());
}

TEST(StationHandshake, AMomentThatNeverPlaysIsAnsweredByItsDeadline)
{
    Station station;
    SKIP_WITHOUT(station);
    station.makeMic();
    VoiceTool voice(station.bus.address());
    const auto recorder = station.pulse.record();
    station.mic->start();
    ASSERT_TRUE(station.reached(State::streaming));
    ASSERT_TRUE(waitFor([&] { return station.led().size() >= 2; }, 5000));
    LogMark log;

    // Ten seconds ahead: its audio cannot have left the ring within the 2 s.
    QElapsedTimer since;
    since.start();
    voice.flush(u"late"_s, secondsNow() + 10);
    ASSERT_TRUE(waitFor([&] { return !voice.ids().isEmpty(); }, 5000));
    const qint64 took = since.elapsed();
    EXPECT_GE(took, 2000);
    EXPECT_LT(took, 2000 + 40 + 250); // one poll, and the bus both ways
    EXPECT_EQ(voice.ids(), QStringList{u"late"_s});
    const QStringList lines = log.fresh();
    ASSERT_EQ(lines.count(), 1) << lines.join(u" | "_s).toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"хвост для QelVoice: по таймауту (ждали отсчёт "_s))
        << lines[0].toStdString();

    // A waiter still pending when the stream ends is answered then.
    voice.flush(u"cut"_s, secondsNow() + 10);
    QThread::msleep(100);
    station.mic->stop();
    EXPECT_TRUE(waitFor([&] { return voice.ids().size() == 2; }, 3000));
    EXPECT_EQ(voice.ids().last(), u"cut"_s);
    station.end(recorder.get());
}
