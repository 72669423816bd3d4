#include "NoiseSuppressor.h"

#include <algorithm>
#include <cmath>

NoiseSuppressor::NoiseSuppressor() : dft(FftPlan::forward), idft(FftPlan::inverse)
{
    for (int i = 0; i < frameLength; ++i)
        window[i] = std::sqrt(0.5f - 0.5f * std::cos((float(i) * 6.2831855f) * (1.0f / 512)));
    noise.fill(1e9f);
    gain.fill(1.0f);
}

QList<float> NoiseSuppressor::process(QList<float> samples)
{
    process(samples.data(), samples.size());
    return samples;
}

void NoiseSuppressor::process(float* samples, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        input[pos] = samples[i];
        samples[i] = overlap[pos];
        overlap[pos] = 0;
        pos = (pos + 1) % frameLength;
        if (++pending == hop) {
            pending = 0;
            processFrame();
        }
    }
}

void NoiseSuppressor::processFrame()
{
    // Oldest sample first; the newest is the one just written.
    float* frame = dft.time;
    for (int i = 0; i < frameLength; ++i)
        frame[i] = input[(pos + i) % frameLength] * window[i];
    dft.execute();

    ++frames;
    const float* spectrum = dft.bins;
    float* shaped = idft.bins;
    for (int k = 0; k < bins; ++k) {
        const float a = spectrum[2 * k];
        // DC and half the sample rate are real.
        const float b = k == 0 || k == bins - 1 ? 0.0f : spectrum[2 * k + 1];
        float p = a * a + b * b;
        if (frames > 1)
            p = 0.3f * p + 0.7f * power[k];
        power[k] = p;

        // The noise estimate follows any drop at once and rises slowly (about twofold per
        // second), so it tracks the quietest recent level of each bin.
        if (p < noise[k])
            noise[k] = p;
        else
            noise[k] = noise[k] * 1.012f;

        float g;
        if (bypassGain)
            g = 1;
        else if (p > 0)
            g = std::max((noise[k] * -1.5f) / p + 1, 0.25f) * 0.5f + gain[k] * 0.5f;
        else
            g = 0.5f + 0.5f * gain[k];
        gain[k] = g;

        shaped[2 * k] = a * g;
        shaped[2 * k + 1] = b * g;
    }
    idft.execute();

    // Forward and back multiply by 512; the synthesis window completes the Hann window, whose
    // copies a hop apart add up to 1.
    const float* back = idft.time;
    for (int i = 0; i < frameLength; ++i)
        overlap[(pos + i) % frameLength] += back[i] * (1.0f / 512) * window[i];
}
