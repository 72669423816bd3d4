#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

// What the microphone asks of the computer's audio: the output device by name, whether some
// program runs audio on it, whether another program records, news when that may have changed,
// an output engine that pulls samples into the device, and the system's default input.
// `system()` is the sound server; tests hand the microphone a stand-in.
class StationAudio {
public:
    // A running output; it stops when destroyed, and the render callback is not called after.
    class Engine {
    public:
        virtual ~Engine() = default;
        // Empty while it plays; once the sound server or the device has gone from under it,
        // the server's words for why.
        virtual QString failure() const = 0;
    };
    // Fills exactly `frames` samples; runs on the engine's audio thread.
    using Render = std::function<void(float* out, qsizetype frames)>;

    virtual ~StationAudio() = default;

    virtual std::optional<quint32> device(const QString& name) = 0;
    // Some program plays into or records from the device; false when that cannot be read.
    virtual bool isRunningSomewhere(quint32 device) = 0;
    // Another process records from any device; true when that cannot be read.
    virtual bool anyOtherInput() = 0;
    // Held while a listener should run; destroying it stops the listener and waits for it.
    class Listening {
    public:
        virtual ~Listening() = default;
        // False once it can hear nothing more (the sound server has gone), or never could.
        virtual bool listening() const = 0;
    };
    // Calls `changed`, on any thread, whenever the device may have started or stopped running.
    virtual std::unique_ptr<Listening> listen(quint32 device, std::function<void()> changed) = 0;
    // Starts playing 16 kHz mono float samples into the device, or says why it cannot.
    virtual std::expected<std::unique_ptr<Engine>, QString> makeEngine(quint32 device,
                                                                       Render render) = 0;

    virtual bool isStationDefaultInput(const QString& deviceName) = 0;
    virtual bool useStationAsDefaultInput(bool on, const QString& deviceName) = 0;

    // The sound server of this machine.
    static std::unique_ptr<StationAudio> system();
};
