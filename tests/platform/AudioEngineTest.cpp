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

// Plays like the microphone's jitter ring: silence while it fills, an 80-sample fade-in,
// a known stretch of samples, then silence again.
struct KnownRing {
    static constexpr qint64 filling = 1600, fade = 80, length = 8000;

    std::atomic<qint64> frames = 0;
    std::atomic<bool> offThread = true;
    std::thread::id caller = std::this_thread::get_id();

    static float signal(qint64 j) { return 0.25f + 0.5f * float((j * 37) % 100) / 100.0f; }
    // The sample at output frame i.
    static float at(qint64 i)
    {
        const qint64 j = i - filling;
        if (j < 0 || j >= length)
            return 0.0f;
        const float x = signal(j);
        const qint64 left = fade - j; // fade-in steps still to go before this sample
        return left >= 1 ? x * float(fade - left) / float(fade) : x;
    }
    void render(float* out, qsizetype n)
    {
        if (std::this_thread::get_id() == caller)
            offThread = false;
        const qint64 first = frames.fetch_add(n);
        for (qsizetype k = 0; k < n; ++k)
            out[k] = at(first + k);
    }
};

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

    const qint64 end = KnownRing::filling + KnownRing::length;
    ASSERT_TRUE(spinUntil([&] { return ring.frames > end + 3200; }, 10000));
    // What the device played is recorded a moment later.
    spinUntil(
        [&] {
            const QList<float> got = floats(captured);
            return std::count_if(got.begin(), got.end(), [](float x) { return x != 0.0f; }) >=
                   KnownRing::length - 1;
        },
        5000);
    engine->reset();
    const qint64 stopped = ring.frames;

    // Silence around the stretch; gaps of silence inside would be the server's doing and are
    // left out on both sides. The first faded sample is 0 itself.
    QList<float> heard, expected;
    for (float x : floats(captured))
        if (x != 0.0f)
            heard << x;
    for (qint64 i = 0; i < end; ++i)
        if (KnownRing::at(i) != 0.0f)
            expected << KnownRing::at(i);
    ASSERT_EQ(expected.size(), KnownRing::length - 1);
    EXPECT_EQ(heard, expected);
    EXPECT_FLOAT_EQ(heard.value(0), KnownRing::signal(1) / 80.0f);
    EXPECT_FLOAT_EQ(heard.value(79), KnownRing::signal(80));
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
