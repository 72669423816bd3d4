#pragma once

#include "mic/DSP.h"
#include "mic/NoiseSuppressor.h"
#include "mic/Ring.h"
#include "mic/StationPCMDecoder.h"
#include "mic/StreamClock.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>

// The microphone's audio chain from the stream's stdout bytes to the ring: decode, note the
// arrival on the stream clock, suppress noise, filter and level, buffer, and measure the
// chunk's level and one LED level per 45 ms. It lives on the microphone queue; only `ring` is
// shared, with the audio output thread.
struct StationPipeline {
    static constexpr int ledChunk = 720;          // samples per LED level (45 ms)
    static constexpr qsizetype ledLevelsHeld = 40; // the newest levels only
    static constexpr double levelFloor = 1e-6;     // -120 dBFS

    explicit StationPipeline(Ring& ring) : ring(ring) {}
    StationPipeline(const StationPipeline&) = delete;
    StationPipeline& operator=(const StationPipeline&) = delete;

    // One stdout chunk of the current stream, arrived at `now`. A chunk that completes no
    // sample changes nothing but the decoder's leftover.
    void handleChunk(QByteArrayView chunk, const QDateTime& now);
    // The start of a stream: filter, suppressor, decoder, clock and level back to their start
    // values. The ring and the LED fields have their own resets.
    void reset();
    // Switches suppression for this and later streams; a change starts a fresh noise
    // estimate. Logged on every call.
    void setNoiseSuppression(bool on);

    Ring& ring;
    DSP dsp;
    StationPCMDecoder decoder;
    StreamClock clock;
    NoiseSuppressor suppressor;
    bool noiseOn = true;
    double lastLevel = -120.0; // dBFS of the last chunk's peak
    QList<double> ringLevels;  // dBFS per 45 ms, waiting for the LED ring, oldest first
    int ringChunk = 0;         // samples counted toward the next LED level
    double ringChunkPeak = 0;
};
