#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <memory>

class PulseLoop;
struct pa_stream;

// Plays mono 32-bit float samples at 16 kHz into one audio device (see AudioDevices), pulling
// them from a render callback. The stream keeps to that device: when the device goes away the
// stream ends, it never falls over to the loudspeakers.
class AudioEngine {
public:
    static constexpr int sampleRate = 16000;

    // Fills exactly `frames` samples at `out`. Runs on the engine's audio thread, so it must
    // not block for long, allocate or log.
    using Render = std::function<void(float* out, qsizetype frames)>;

    // Stops the stream; once it returns, the render callback is never called again.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Empty while the stream plays. Once it has ended under us (the server went away or
    // restarted, the device was removed), the server's words for why; it never plays again.
    QString failure() const;

    friend std::expected<std::unique_ptr<AudioEngine>, QString> makeEngine(quint32 device,
                                                                           Render render);

private:
    AudioEngine() = default;
    static void onWrite(pa_stream* stream, size_t bytes, void* self);

    Render render;
    std::unique_ptr<PulseLoop> loop;
    pa_stream* stream = nullptr;
};

// Starts playing into `device` at unit volume and returns the running engine, or the sound
// server's own words for why it could not (no server, no such device, a refused stream).
// Waits at most two seconds for the server.
std::expected<std::unique_ptr<AudioEngine>, QString> makeEngine(quint32 device,
                                                                AudioEngine::Render render);
