// The microphone's audio chain: one second of 16 kHz stream bytes through the whole chain,
// with and without noise suppression, and one 10 ms output buffer out of the ring.
#include "mic/Ring.h"
#include "mic/StationPipeline.h"

#include <QDateTime>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A second of speech-like stream bytes: a wobbling tone in noise, in stdout-sized chunks.
QList<QByteArray> oneSecondOfChunks(qsizetype chunkSamples)
{
    std::mt19937 random(1);
    std::normal_distribution<double> hiss(0, 0.01);
    QList<QByteArray> chunks;
    QByteArray chunk;
    for (int i = 0; i < 16000; ++i) {
        const double t = i / 16000.0;
        const double x = 0.3 * std::sin(2 * M_PI * (220 + 40 * std::sin(2 * M_PI * 3 * t)) * t)
                         + hiss(random);
        char bytes[4];
        qToLittleEndian(qint32(std::clamp(x, -1.0, 1.0) * 2147483647.0), bytes);
        chunk.append(bytes, 4);
        if (chunk.size() == chunkSamples * 4) {
            chunks.append(chunk);
            chunk.clear();
        }
    }
    if (!chunk.isEmpty())
        chunks.append(chunk);
    return chunks;
}

void BM_HandleChunkOneSecond(benchmark::State& state)
{
    const bool suppression = state.range(0) != 0;
    const QList<QByteArray> chunks = oneSecondOfChunks(1024);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Ring ring(64000);
    StationPipeline pipeline(ring);
    pipeline.noiseOn = suppression;
    for (auto _ : state) {
        for (const QByteArray& chunk : chunks)
            pipeline.handleChunk(chunk, now);
        benchmark::DoNotOptimize(pipeline.lastLevel);
    }
    state.SetLabel(suppression ? "suppression on, per second of audio"
                               : "suppression off, per second of audio");
}
BENCHMARK(BM_HandleChunkOneSecond)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_RingRender10ms(benchmark::State& state)
{
    constexpr qsizetype frames = 160;
    Ring ring(64000);
    std::vector<float> samples(24000, 0.25f);
    std::vector<float> out(frames);
    qsizetype stored = 0;
    for (auto _ : state) {
        // Topped up now and then, so every buffer plays stored samples.
        if (stored < 6000) {
            ring.write(samples.data(), qsizetype(samples.size()));
            stored += qsizetype(samples.size());
        }
        ring.render(out.data(), frames);
        stored -= frames;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RingRender10ms);

} // namespace
