/*
 * Runs each chunk through the decoder, clock, suppressor and DSP, then writes it to the ring and
 * measures it. Both levels are taken after the DSP, so they describe what the ring is given.
 * Filter and suppressor state carries over between chunks until a reset.
 */
#include "StationPipeline.h"

#include "mic/Diag.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

double dBFS(double peak)
{
    // The floor keeps log10 away from zero: silence gives 20 * log10(1e-6) = -120.
    return 20 * std::log10(std::max(peak, StationPipeline::levelFloor));
}

} // namespace

void StationPipeline::handleChunk(QByteArrayView chunk, const QDateTime& now)
{
    QList<float> samples = decoder.decode(chunk);
    if (samples.isEmpty())
        return;
    // The clock counts raw samples: a flush moment is found before the suppressor's delay.
    clock.note(samples.size(), now);
    if (noiseOn)
        suppressor.process(samples.data(), samples.size());

    float peak = 0;
    for (float& x : samples) {
        x = dsp.process(x);
        peak = std::max(peak, std::fabs(x));
    }
    ring.write(samples);
    lastLevel = dBFS(peak);

    // A partial LED chunk carries over to the next stdout chunk.
    for (const float x : samples) {
        ringChunkPeak = std::max(ringChunkPeak, double(std::fabs(x)));
        // With 700 samples already counted, a chunk of 100 completes a level at its 20th sample
        // and leaves 80 counted.
        if (++ringChunk < ledChunk)
            continue;
        ringLevels.append(dBFS(ringChunkPeak));
        if (ringLevels.size() > ledLevelsHeld)
            ringLevels.removeFirst();
        ringChunk = 0;
        ringChunkPeak = 0;
    }
}

void StationPipeline::reset()
{
    dsp = DSP();
    suppressor = NoiseSuppressor();
    decoder.leftover.clear();
    clock = StreamClock();
    lastLevel = -120.0;
}

void StationPipeline::setNoiseSuppression(bool on)
{
    // Setting the same value again keeps the noise estimate built so far.
    if (on != noiseOn)
        suppressor = NoiseSuppressor();
    noiseOn = on;
    Diag::log(u"шумоподавление: "_s + (on ? u"вкл"_s : u"выкл"_s));
}
