#pragma once

#include "mic/FftPlan.h"

#include <QList>

#include <array>

// A short-time spectral gate against steady noise (hum, fans, the room). Frames of 512
// samples with a hop of 256, square-root Hann windows for analysis and synthesis; each of the
// 257 bins is scaled by a gain between 0.25 and 1 from its smoothed power over a running
// minimum, the noise estimate. Every sample leaves exactly 512 samples after it entered.
// A suppressor belongs to one stream; a new stream gets a new one.
struct NoiseSuppressor {
    static constexpr int frameLength = 512;
    static constexpr int hop = 256;
    static constexpr int bins = 257;

    NoiseSuppressor();

    // As many samples out as in, delayed by 512 and cleaned. Chunk boundaries do not matter:
    // one call or many over the same samples give the same output.
    QList<float> process(QList<float> samples);
    // The same in place.
    void process(float* samples, qsizetype count);

    FftPlan dft;  // forward, real frame to 257 bins
    FftPlan idft; // inverse, 257 bins to a real frame
    std::array<float, frameLength> window{};  // periodic square-root Hann
    std::array<float, frameLength> input{};   // the last 512 input samples, circular
    std::array<float, frameLength> overlap{}; // overlap-add of the output, circular
    int pending = 0; // input samples since the last frame
    int pos = 0;     // where the next input goes in `input`, and which `overlap` sample leaves
    std::array<float, bins> power{};
    std::array<float, bins> noise{};
    std::array<float, bins> gain{};
    qint64 frames = 0;
    bool bypassGain = false; // every gain 1; for checking the framing alone

private:
    void processFrame();
};
