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

// The runs of sound in `samples` from `from` on, until `enough` samples of sound are in them.
// Exact zeros are silence: the ring running dry or the sound server running late plays it.
QList<QList<float>> soundFrom(const QList<float>& samples, qsizetype from, qsizetype enough)
{
    QList<QList<float>> runs;
    qsizetype count = 0;
    bool silent = true;
    for (qsizetype i = from; i < samples.size() && count < enough; ++i) {
        if (samples[i] == 0.0f) {
            silent = true;
            continue;
        }
        if (silent)
            runs.append(QList<float>{});
        silent = false;
        runs.last().append(samples[i]);
        ++count;
    }
    return runs;
}

qsizetype sizeOf(const QList<QList<float>>& runs)
{
    qsizetype n = 0;
    for (const auto& run : runs)
        n += run.size();
    return n;
}

// The frequency of a tone at 16 kHz from the upward zero crossings inside each run, placed
// between their samples by linear interpolation, so what lies between runs costs nothing.
double frequencyOf(const QList<QList<float>>& runs)
{
    double periods = 0;
    double span = 0;
    for (const auto& run : runs) {
        std::optional<double> first;
        double last = 0;
        for (qsizetype i = 1; i < run.size(); ++i) {
            if (!(run[i - 1] < 0 && run[i] >= 0))
                continue;
            last = double(i - 1) + double(run[i - 1]) / double(run[i - 1] - run[i]);
            if (first)
                ++periods;
            else
                first = last;
        }
        if (first)
            span += last - *first;
    }
    return span > 0 ? periods / span * 16000 : 0;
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
            30000);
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
    // After the jitter buffer's 350 ms the tone comes through, filtered and levelled; it is
    // judged on 8000 samples of sound past its first 100 ms.
    constexpr qsizetype toneSamples = 8000;
    auto tone = [&] {
        const qsizetype first = sounding();
        return first < 0 ? QList<QList<float>>{}
                         : soundFrom(samplesOf(heard), first + 1600, toneSamples);
    };
    ASSERT_TRUE(listen([&] { return sizeOf(tone()) >= toneSamples; }));
    const QList<QList<float>> runs = tone();
    EXPECT_NEAR(frequencyOf(runs), toneHz, toneHz * 0.03);
    double energy = 0;
    for (const auto& run : runs)
        for (const float x : run)
            energy += double(x) * x;
    EXPECT_GT(std::sqrt(energy / toneSamples), 0.2);

    // A level per 720 samples of the stream (45 ms), one frame per level, all of one
    // brightness each; the tone keeps the ring lit. With every frame the speaker notes how
    // many samples it had written out by then, so the pace is checked on the stream's own
    // count, not on the machine's: no frame comes before its 720 samples went out, and once
    // the stream has settled, frames keep up with the levels. A ring that lags merges its
    // backlog into one frame, and a busy machine hands the stream over in bursts, so the pace
    // is judged on the steadiest 20 frames in a row.
    ASSERT_TRUE(waitFor([&] { return station.lines(u"led"_s).size() >= 130; }, 30000));
    const QStringList led = station.lines(u"led"_s);
    QList<qint64> written;
    for (const QString& line : led) {
        const QStringList parts = line.split(u' ');
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        const QString& frame = parts[2];
        ASSERT_EQ(frame.size(), 144) << frame.toStdString();
        EXPECT_EQ(frame, frame.left(2).repeated(72));
        EXPECT_TRUE(frame.toLower() == frame);
        EXPECT_GE(frame.left(2).toInt(nullptr, 16), 0xc0) << frame.toStdString();
        written.append(parts[1].toLongLong());
    }
    for (qsizetype k = 0; k < written.size(); ++k)
        ASSERT_GE(written[k], (k + 1) * 720) << "frame " << k;
    constexpr qsizetype settled = 30, window = 20;
    double pace = 0; // frames per level
    for (qsizetype k = settled; k + window < written.size(); ++k)
        if (const qint64 span = written[k + window] - written[k]; span > 0)
            pace = std::max(pace, window * 720.0 / double(span));
    EXPECT_GE(pace, 0.8);

    // Silence inside the tone was the ring running dry or the server running late.
    EXPECT_LE(runs.size() - 1, station.pulse.underruns() + I::ringUnderruns(*station.mic));

    // The recorder goes: three ticks later the stream lingers and the ring is blanked.
    capture->kill();
    capture->waitForFinished();
    ASSERT_TRUE(station.reached(State::lingering));
    EXPECT_TRUE(waitFor([&] {
        const QStringList now = station.lines(u"led"_s);
        return !now.isEmpty() && now.last().endsWith(u" x"_s);
    }));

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
