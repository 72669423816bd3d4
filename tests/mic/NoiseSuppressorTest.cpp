#include "mic/NoiseSuppressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Deterministic white noise within [-0.5, 0.5].
QList<float> noise(qsizetype count, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    QList<float> samples(count);
    for (float& x : samples)
        x = uniform(random);
    return samples;
}

bool allOf(const auto& values, float wanted)
{
    return std::all_of(values.begin(), values.end(), [&](float v) { return v == wanted; });
}

} // namespace

TEST(NoiseSuppressor, FirstFrameRunsAfterThe256thSampleAndItsOutputIsStillZero)
{
    NoiseSuppressor s;
    const QList<float> in = noise(1024);
    QList<float> out = s.process(in.first(100));
    EXPECT_EQ(s.frames, 0);
    out += s.process(in.sliced(100, 156));
    EXPECT_EQ(s.frames, 1);
    EXPECT_EQ(s.pending, 0);
    ASSERT_EQ(out.size(), 256);
    EXPECT_TRUE(allOf(out, 0.0f));

    // The first frame makes the noise estimate equal to its power: every bin with power gets
    // halfway from 1 to the floor of 0.25 at once.
    EXPECT_EQ(s.noise, s.power);
    EXPECT_TRUE(allOf(s.gain, 0.625f));

    // With all gains equal, the next 256 outputs stand for the zeros `input` started with.
    const QList<float> next = s.process(in.sliced(256, 256));
    EXPECT_EQ(s.frames, 2);
    for (qsizetype i = 0; i < next.size(); ++i)
        ASSERT_NEAR(next[i], 0.0f, 1e-6f) << i;

    // From sample 512 on, the first input comes out.
    const QList<float> third = s.process(in.sliced(512, 256));
    EXPECT_GT(std::fabs(third[0]), 1e-3f);
}

TEST(NoiseSuppressor, SilenceStaysSilentWithEveryGainAtOne)
{
    NoiseSuppressor s;
    const QList<float> out = s.process(QList<float>(4096, 0.0f));
    EXPECT_EQ(out.size(), 4096);
    EXPECT_TRUE(allOf(out, 0.0f));
    EXPECT_TRUE(allOf(s.noise, 0.0f));
    EXPECT_TRUE(allOf(s.power, 0.0f));
    EXPECT_TRUE(allOf(s.gain, 1.0f));
}

TEST(NoiseSuppressor, WithUnitGainsTheInputComesBack512SamplesLater)
{
    NoiseSuppressor s;
    s.bypassGain = true;
    const QList<float> in = noise(8192);
    const QList<float> out = s.process(in);
    ASSERT_EQ(out.size(), in.size());
    for (qsizetype i = 0; i < 512; ++i)
        ASSERT_NEAR(out[i], 0.0f, 1e-6f) << i;
    for (qsizetype i = 512; i < out.size(); ++i)
        ASSERT_NEAR(out[i], in[i - 512], 1e-5f) << i;
}

TEST(NoiseSuppressor, ChunkBoundariesDoNotMatter)
{
    const QList<float> in = noise(6000, 11);
    NoiseSuppressor whole;
    const QList<float> once = whole.process(in);

    NoiseSuppressor pieces;
    QList<float> many;
    std::mt19937 random(3);
    for (qsizetype at = 0; at < in.size();) {
        const qsizetype n = std::min<qsizetype>(in.size() - at, random() % 700);
        many += pieces.process(in.sliced(at, n));
        at += n;
    }
    EXPECT_EQ(many, once);
    EXPECT_TRUE(pieces.process({}).isEmpty());
}

TEST(NoiseSuppressor, ASteadyToneSinksToTheGainFloorAndASuddenOneOpensItsBin)
{
    // Tones in the middle of bins 64 (2 kHz) and 128 (4 kHz).
    const auto tone = [](qsizetype from, qsizetype count, int bin) {
        QList<float> samples(count);
        for (qsizetype i = 0; i < count; ++i)
            samples[i] = 0.3f * std::sin(2 * 3.14159265f * float(bin) * float(from + i) / 512);
        return samples;
    };

    NoiseSuppressor s;
    s.process(tone(0, 16000, 64));
    EXPECT_LT(s.gain[64], 0.26f);
    EXPECT_GE(s.gain[64], 0.25f);

    // A sudden tone in the quiet bin 128: halfway to 1 at the first frame, then on toward 1.
    const auto both = [&](qsizetype from, qsizetype count) {
        QList<float> samples = tone(from, count, 64);
        const QList<float> sudden = tone(from, count, 128);
        for (qsizetype i = 0; i < count; ++i)
            samples[i] += sudden[i];
        return samples;
    };
    s.process(both(16000, 256));
    EXPECT_NEAR(s.gain[128], 0.625f, 0.01f);
    s.process(both(16256, 2048));
    EXPECT_GT(s.gain[128], 0.95f);
    EXPECT_LT(s.gain[64], 0.26f);
}
