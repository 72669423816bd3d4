#include "mic/StationPipeline.h"

#include "LogHome.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Raw stream bytes for the given integer samples.
QByteArray pcm(const QList<qint32>& samples)
{
    QByteArray bytes(samples.size() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples[i], bytes.data() + 4 * i);
    return bytes;
}

QByteArray tone(qsizetype count, double amplitude, qsizetype offset = 0)
{
    QList<qint32> samples(count);
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = qint32(amplitude * 2147483647.0 * std::sin(0.3 * double(offset + i)));
    return pcm(samples);
}

struct Chain {
    Ring ring{64000};
    StationPipeline pipeline{ring};
};

} // namespace

TEST(StationPipeline, ChunksFlowThroughToTheRingWithTheirLevels)
{
    Chain c;
    c.pipeline.noiseOn = false;

    // Half a sample changes nothing but the leftover.
    c.pipeline.lastLevel = -3;
    c.pipeline.handleChunk(QByteArray(2, '\0'), now);
    EXPECT_EQ(c.pipeline.lastLevel, -3);
    EXPECT_EQ(c.pipeline.clock.received, 0);
    EXPECT_EQ(c.ring.state().filled, 0);

    // Its other half and a whole second of silence: level -120, and one LED level of -120 per
    // 720 samples, the partial chunk carried over.
    c.pipeline.handleChunk(QByteArray(2 + 16000 * 4, '\0'), now);
    EXPECT_EQ(c.pipeline.lastLevel, -120);
    EXPECT_EQ(c.pipeline.clock.received, 16001);
    EXPECT_EQ(c.ring.state().filled, 16001);
    EXPECT_EQ(c.pipeline.ringLevels, QList<double>(22, -120.0));
    EXPECT_EQ(c.pipeline.ringChunk, 16001 - 22 * 720);

    // A loud tone: the level is the peak of what went to the ring, near full scale after the
    // limiter; only the newest 40 LED levels are kept.
    c.pipeline.handleChunk(tone(40 * 720, 0.9), now);
    EXPECT_GT(c.pipeline.lastLevel, -3);
    EXPECT_LE(c.pipeline.lastLevel, 0);
    EXPECT_EQ(c.pipeline.ringLevels.size(), 40);
    EXPECT_GT(c.pipeline.ringLevels.last(), -3);
    EXPECT_EQ(c.pipeline.clock.received, 16001 + 40 * 720);
}

TEST(StationPipeline, SuppressionDelaysTheRingButTheClockCountsRawSamples)
{
    Chain c;
    ASSERT_TRUE(c.pipeline.noiseOn);
    c.pipeline.handleChunk(tone(512, 0.5), now);
    EXPECT_EQ(c.pipeline.clock.received, 512);
    EXPECT_EQ(c.ring.state().filled, 512);
    // What left the suppressor so far stands for the zeros before the stream.
    EXPECT_LT(c.pipeline.lastLevel, -100);
    c.pipeline.handleChunk(tone(512, 0.5, 512), now);
    EXPECT_GT(c.pipeline.lastLevel, -20);
}

TEST(StationPipeline, ANewStreamStartsFromScratchExceptTheRing)
{
    Chain c;
    c.pipeline.handleChunk(tone(3000, 0.5) + "\x01", now);
    c.pipeline.reset();
    EXPECT_EQ(c.pipeline.dsp.gain, 60);
    EXPECT_EQ(c.pipeline.dsp.px, 0);
    EXPECT_EQ(c.pipeline.suppressor.frames, 0);
    EXPECT_TRUE(c.pipeline.decoder.leftover.isEmpty());
    EXPECT_EQ(c.pipeline.clock.received, 0);
    EXPECT_TRUE(c.pipeline.clock.buckets.isEmpty());
    EXPECT_EQ(c.pipeline.lastLevel, -120);
    EXPECT_EQ(c.ring.state().filled, 3000);
}

TEST(StationPipeline, TheSwitchRenewsTheSuppressorOnlyWhenItChangesAndLogsEveryCall)
{
    Chain c;
    const qsizetype before = logLines().size();
    const auto framesAfterFeeding = [&] {
        c.pipeline.handleChunk(tone(1024, 0.2), now);
        return c.pipeline.suppressor.frames;
    };

    c.pipeline.setNoiseSuppression(false);
    EXPECT_FALSE(c.pipeline.noiseOn);
    EXPECT_EQ(framesAfterFeeding(), 0) << "off: the suppressor stands still";
    c.pipeline.setNoiseSuppression(true);
    EXPECT_EQ(framesAfterFeeding(), 4) << "a fresh one";
    c.pipeline.setNoiseSuppression(true);
    EXPECT_EQ(framesAfterFeeding(), 8) << "no change: the same one goes on";

    const QByteArrayList lines = logLines().sliced(before);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("Z шумоподавление: выкл"));
    EXPECT_TRUE(lines[1].endsWith("Z шумоподавление: вкл"));
    EXPECT_TRUE(lines[2].endsWith("Z шумоподавление: вкл"));
}
