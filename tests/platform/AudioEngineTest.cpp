#include "platform/AudioEngine.h"

#include "platform/AudioDevices.h"

#include "support/TestPulse.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <pulse/def.h>
#include <pulse/error.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

#define REQUIRE_PULSE(p) ASSERT_TRUE((p).failure().isEmpty()) << (p).failure().toStdString()

// Plays like the microphone's jitter ring: silence while it fills, then an 80-sample fade-in
// into a known sequence that does not repeat within the test and is never 0 again.
struct KnownRing {
    static constexpr qint64 filling = 1600, fade = 80, length = 8000;

    std::atomic<qint64> frames = 0;
    std::atomic<bool> offThread = true;
    std::thread::id caller = std::this_thread::get_id();

    // Sample j of the sound after the filling; 0 only at j = 0, where the fade starts.
    static float sound(qint64 j)
    {
        const float x = 0.25f + 0.5f * float((j * 7919) % 10007) / 10007.0f;
        return j < fade ? x * float(j) / float(fade) : x;
    }
    // The sample at output frame i.
    static float at(qint64 i) { return i < filling ? 0.0f : sound(i - filling); }
    void render(float* out, qsizetype n)
    {
        if (std::this_thread::get_id() == caller)
            offThread = false;
        const qint64 first = frames.fetch_add(n);
        for (qsizetype k = 0; k < n; ++k)
            out[k] = at(first + k);
    }
};

// How a recording of the device follows the ring's sound: every run of sound between
// silences is a slice of it, each later than the one before. A server running late plays
// silence for the stream (an underrun, which it logs) and its recording may then skip at
// most as many samples as that silence lasted; nothing else may go missing.
struct Followed {
    qint64 reached = 1; // the first sample of the sound not heard yet (its 0 is never heard)
    int gaps = 0;       // silences or skips inside the sound
    QString fault;      // empty while the recording follows
};

Followed follow(const QList<float>& recorded)
{
    Followed f;
    bool first = true;
    for (qsizetype i = 0; i < recorded.size();) {
        qsizetype from = i;
        while (from < recorded.size() && recorded[from] == 0.0f)
            ++from;
        qsizetype to = from;
        while (to < recorded.size() && recorded[to] != 0.0f)
            ++to;
        if (from == to)
            break;
        // Before the first run the ring's own filling is silent too.
        const qint64 silence =
            first ? std::max<qint64>(0, from - i - KnownRing::filling - 1) : from - i;
        auto slice = [&](qint64 j) {
            for (qsizetype k = from; k < to; ++k)
                if (recorded[k] != KnownRing::sound(j + (k - from)))
                    return false;
            return true;
        };
        qint64 j = f.reached;
        while (j <= f.reached + silence && !slice(j))
            ++j;
        if (j > f.reached + silence) {
            f.fault = u"samples %1..%2 of the recording are no slice of the sound from %3 to %4"_s
                          .arg(from)
                          .arg(to)
                          .arg(f.reached)
                          .arg(f.reached + silence);
            return f;
        }
        if (!first || j > f.reached)
            ++f.gaps;
        f.reached = j + (to - from);
        first = false;
        i = to;
    }
    return f;
}

QList<float> floats(const QByteArray& bytes)
{
    QList<float> out(bytes.size() / qsizetype(sizeof(float)));
    std::memcpy(out.data(), bytes.constData(), size_t(out.size()) * sizeof(float));
    return out;
}

QString paText(int code)
{
    return QString::fromUtf8(pa_strerror(code));
}

} // namespace

TEST(AudioEngine, PlaysTheRenderedSamplesIntoTheDevice)
{
    TestPulse pulse;
    REQUIRE_PULSE(pulse);
    const auto station = AudioDevices::device(u"BlackHole 2ch"_s);
    ASSERT_TRUE(station);

    // The recorder is on the device's input side before the first sample plays: its stream
    // shows up at once, but its first data may take a second or two under load.
    auto capture = pulse.capture();
    QByteArray captured;
    QObject::connect(capture.get(), &QProcess::readyReadStandardOutput,
                     [&] { captured += capture->readAllStandardOutput(); });
    ASSERT_TRUE(spinUntil([] { return AudioDevices::anyOtherInput(); }));
    ASSERT_TRUE(spinUntil([&] { return !captured.isEmpty(); }));

    KnownRing ring;
    auto engine = makeEngine(*station, [&](float* out, qsizetype n) { ring.render(out, n); });
    ASSERT_TRUE(engine.has_value()) << engine.error().toStdString();

    // What the device played is recorded a moment later: the fade-in and the stretch after it.
    Followed heard;
    spinUntil(
        [&] {
            heard = follow(floats(captured));
            return !heard.fault.isEmpty() || heard.reached > KnownRing::length;
        },
        30000);
    engine->reset();
    const qint64 stopped = ring.frames;
    EXPECT_TRUE(heard.fault.isEmpty()) << heard.fault.toStdString();
    EXPECT_GT(heard.reached, KnownRing::length);
    EXPECT_LE(heard.gaps, pulse.underruns());
    EXPECT_TRUE(ring.offThread);

    // Once stopped, it never asks for a sample again.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(ring.frames.load(), stopped);
    capture->terminate();
    capture->waitForFinished(5000);
}

TEST(AudioEngine, KeepsToItsDeviceWhenTheDeviceGoes)
{
    TestPulse pulse;
    REQUIRE_PULSE(pulse);
    // Somewhere else to go, which the stream must not take.
    ASSERT_TRUE(pulse.load(u"module-null-sink"_s,
                           u"sink_name=speakers sink_properties=device.description=Speakers"_s));
    ASSERT_TRUE(pulse.pactl({u"set-default-sink"_s, u"speakers"_s}));
    const auto station = AudioDevices::device(u"BlackHole 2ch"_s);
    ASSERT_TRUE(station);
    auto engine = makeEngine(*station, [](float* out, qsizetype n) { std::fill_n(out, n, 0.1f); });
    ASSERT_TRUE(engine.has_value()) << engine.error().toStdString();
    const auto streams = [&] {
        return pulse.pactl({u"list"_s, u"short"_s, u"sink-inputs"_s}).value_or(u"?"_s).trimmed();
    };
    EXPECT_FALSE(streams().isEmpty());
    EXPECT_EQ((*engine)->failure(), QString());

    const auto module = pulse.moduleOf(u"blackhole"_s);
    ASSERT_TRUE(module);
    ASSERT_TRUE(pulse.unload(*module));
    EXPECT_TRUE(spinUntil([&] { return streams().isEmpty(); }, 5000)) << streams().toStdString();
    EXPECT_TRUE(spinUntil([&] { return !(*engine)->failure().isEmpty(); }, 5000));
}

// The server dies under a playing engine and a listener: both say so, and neither comes back
// with the server.
TEST(AudioEngine, SaysSoWhenTheServerGoes)
{
    TestPulse pulse;
    REQUIRE_PULSE(pulse);
    const auto station = AudioDevices::device(u"BlackHole 2ch"_s);
    ASSERT_TRUE(station);
    auto engine = makeEngine(*station, [](float* out, qsizetype n) { std::fill_n(out, n, 0.1f); });
    ASSERT_TRUE(engine.has_value()) << engine.error().toStdString();
    AudioDevices::Listener listener(*station, [] {});
    ASSERT_TRUE(listener.listening());

    pulse.kill();
    EXPECT_TRUE(spinUntil([&] { return !(*engine)->failure().isEmpty(); }, 5000));
    EXPECT_EQ((*engine)->failure(), paText(PA_ERR_CONNECTIONTERMINATED));
    EXPECT_TRUE(spinUntil([&] { return !listener.listening(); }, 5000));
    ASSERT_TRUE(pulse.restart());
    EXPECT_EQ((*engine)->failure(), paText(PA_ERR_CONNECTIONTERMINATED));
    EXPECT_FALSE(listener.listening());
}

TEST(AudioEngine, FailsWithTheServersOwnWords)
{
    TestPulse pulse;
    REQUIRE_PULSE(pulse);
    const auto line = AudioDevices::device(u"Line In"_s);
    ASSERT_TRUE(line);
    struct Case {
        const char* name;
        quint32 device;
        QString error;
    };
    const QList<Case> cases = {
        {"a microphone has nothing to play into", *line, paText(PA_ERR_NOENTITY)},
        {"no such device", 999, paText(PA_ERR_NOENTITY)},
        {"no device", 0, paText(PA_ERR_NOENTITY)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = makeEngine(c.device, [](float*, qsizetype) {});
        ASSERT_FALSE(engine.has_value());
        EXPECT_EQ(engine.error(), c.error);
    }
    pulse.stop();
    const auto engine = makeEngine(1, [](float*, qsizetype) {});
    ASSERT_FALSE(engine.has_value());
    EXPECT_EQ(engine.error(), paText(PA_ERR_CONNECTIONREFUSED));
}
