#include "mic/StationMic.h"

#include "StationMicRig.h"
#include "StationSpeaker.h"
#include "support/TestPulse.h"
#include "support/TestSshd.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

using State = StationMic::State;
using I = StationMicInspector;

namespace {

constexpr double toneHz = StationSpeaker::toneHz;

using Station = LiveStation;

// Floats of a capture as they came so far.
QList<float> samplesOf(const QByteArray& bytes)
{
    QList<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.constData(), size_t(out.size()) * 4);
    return out;
}

} // namespace

TEST(StationStream, PlaysTheStationIntoTheDeviceAndLightsTheRing)
{
    Station station;
    SKIP_WITHOUT(station);
    station.makeMic();
    // parec on the device's monitor is the recording program, and what it hears is checked;
    // it takes a moment to connect.
    const auto capture = station.pulse.capture();
    QByteArray heard;
    auto listen = [&](const std::function<bool()>& enough) {
        return waitFor(
            [&] {
                heard += capture->readAllStandardOutput();
                return enough();
            },
            10000);
    };
    ASSERT_TRUE(listen([&] { return !heard.isEmpty(); }));
    LogMark log;
    station.mic->start();
    ASSERT_TRUE(station.reached(State::streaming));
    const qsizetype before = heard.size() / 4;
    auto sounding = [&] {
        const QList<float> all = samplesOf(heard);
        const auto first = std::find_if(all.begin() + before, all.end(),
                                        [](float x) { return std::fabs(x) > 0.05f; });
        return first == all.end() ? qsizetype(-1) : qsizetype(first - all.begin());
    };
    ASSERT_TRUE(listen([&] {
        const qsizetype first = sounding();
        return first >= 0 && heard.size() / 4 >= first + 1600 + 8000;
    }));

    // After the jitter buffer's 350 ms the tone comes through, filtered and levelled.
    const QList<float> tone = samplesOf(heard).mid(sounding() + 1600, 8000);
    ASSERT_EQ(tone.size(), 8000);
    int crossings = 0;
    double energy = 0;
    for (qsizetype i = 1; i < tone.size(); ++i) {
        crossings += (tone[i - 1] < 0) != (tone[i] < 0);
        energy += double(tone[i]) * tone[i];
    }
    const double hz = crossings / 2.0 / (tone.size() / 16000.0);
    EXPECT_NEAR(hz, toneHz, toneHz * 0.03);
    EXPECT_GT(std::sqrt(energy / tone.size()), 0.2);

    // One frame every 45 ms, all of one brightness each; the tone keeps the ring lit.
    ASSERT_TRUE(waitFor([&] { return station.lines(u"led"_s).size() >= 30; }));
    const QStringList led = station.lines(u"led"_s);
    QList<double> times;
    for (const QString& line : led) {
        const QStringList parts = line.split(u' ');
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        const QString& frame = parts[1];
        ASSERT_EQ(frame.size(), 144) << frame.toStdString();
        EXPECT_EQ(frame, frame.left(2).repeated(72));
        EXPECT_TRUE(frame.toLower() == frame);
        times.append(parts[0].toDouble());
    }
    QList<double> gaps;
    for (qsizetype i = 1; i < times.size(); ++i)
        gaps.append(times[i] - times[i - 1]);
    std::ranges::sort(gaps);
    EXPECT_NEAR(gaps[gaps.size() / 2], 0.045, 0.012);
    const double span = times.last() - times.first();
    EXPECT_NEAR(span / (times.size() - 1), 0.045, 0.012);

    // The recorder goes: three ticks later the stream lingers and the ring is blanked.
    capture->kill();
    capture->waitForFinished();
    ASSERT_TRUE(station.reached(State::lingering));
    EXPECT_TRUE(waitFor(
        [&] {
            const QStringList now = station.lines(u"led"_s);
            return !now.isEmpty() && now.last().endsWith(u" x"_s);
        },
        3000));

    station.mic->stop();
    station.mic->cleanupStation(true);
    EXPECT_TRUE(sshChildren().isEmpty());
    station.mic.reset();
    EXPECT_TRUE(sshChildren().isEmpty());
    const QStringList commands = station.lines(u"commands"_s);
    EXPECT_EQ(commands.count(u"stream"_s), 1);
    EXPECT_GE(commands.count(u"cleanup"_s), 2); // the stop's and the exit's
    EXPECT_TRUE(station.lines(u"unexpected"_s).isEmpty());
    // Nothing on ssh's standard error; one summary of the one stream.
    const QStringList logged = log.fresh();
    ASSERT_EQ(logged.size(), 4) << logged.join(u" | "_s).toStdString();
    EXPECT_EQ(logged.mid(0, 3),
              (QStringList{u"старт наблюдения"_s, u"слушает "_s, u"дослушивает "_s}));
    EXPECT_TRUE(logged[3].startsWith(u"итог потока: провалов "_s));
}

TEST(StationStream, AStationThatGoesAwayPausesAfterQuickFailures)
{
    Station station;
    SKIP_WITHOUT(station);
    station.makeMic();
    const auto recorder = station.pulse.record();
    station.mic->start();
    ASSERT_TRUE(station.reached(State::streaming));
    ASSERT_TRUE(waitFor([&] { return station.lines(u"commands"_s).contains(u"stream"_s); }));

    // The speaker drops off the network: the stream ends, and every new one is refused.
    station.speaker.sshd.drop();
    const QString paused = u"Станция сбоит, пауза 15 с"_s;
    auto errors = [&] {
        QStringList out;
        for (const auto& s : station.statuses.all())
            if (s.state == State::error)
                out.append(s.detail);
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return errors().contains(paused); }, 20000))
        << errors().join(u" | "_s).toStdString();
    const QString noAnswer = u"Станция не ответила по SSH"_s;
    EXPECT_EQ(errors(), (QStringList{noAnswer, noAnswer, paused}));
    // No stream is tried during the pause.
    const qsizetype reports = station.statuses.size();
    QThread::msleep(1500);
    EXPECT_EQ(station.statuses.size(), reports);
    EXPECT_EQ(I::state(*station.mic), State::error);

    station.mic->stop();
    station.mic->cleanupStation(true);
    station.mic.reset();
    EXPECT_TRUE(sshChildren().isEmpty());
    EXPECT_TRUE(station.lines(u"unexpected"_s).isEmpty());
}

TEST(StationStream, AStalledCleanupIsCutAtItsBound)
{
    Station station;
    SKIP_WITHOUT(station);
    station.set(u"cleanup-stall"_s);
    station.makeMic();
    const auto recorder = station.pulse.record();
    station.mic->start();
    ASSERT_TRUE(station.reached(State::streaming));
    ASSERT_TRUE(waitFor([&] { return station.lines(u"commands"_s).contains(u"stream"_s); }));

    // The exit with the stream and the control connection still up: the speaker takes the
    // clean-up and never answers.
    QElapsedTimer exit;
    exit.start();
    station.mic->cleanupStation(true);
    const qint64 took = exit.elapsed();
    EXPECT_GE(took, 5900);
    EXPECT_LT(took, 9000);
    EXPECT_TRUE(sshChildren().isEmpty());
    station.mic.reset();
    EXPECT_TRUE(sshChildren().isEmpty());
    // Beside the first tick's health probe.
    QStringList commands = station.lines(u"commands"_s);
    EXPECT_EQ(commands.removeAll(u"probe"_s), 1);
    EXPECT_EQ(commands, (QStringList{u"stream"_s, u"cleanup"_s}));
    EXPECT_TRUE(station.lines(u"unexpected"_s).isEmpty());
}
