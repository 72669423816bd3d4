/*
 * Implements the `StationAudio` interface by forwarding to the platform's `AudioDevices` functions
 * and `AudioEngine`. The adapter for the whole interface holds no state of its own; what has a
 * lifetime, a running engine or a listener, lives in a small wrapper object handed to the caller.
 * Destroying that wrapper destroys the platform object inside it.
 */
#include "mic/StationAudio.h"

#include "platform/AudioDevices.h"
#include "platform/AudioEngine.h"

namespace {

class SystemEngine final : public StationAudio::Engine {
public:
    // The parameter hides the member of the same name here, so the move takes from the argument;
    // `failure()` reads the member.
    explicit SystemEngine(std::unique_ptr<AudioEngine> engine) : engine(std::move(engine)) {}
    QString failure() const override { return engine->failure(); }

private:
    std::unique_ptr<AudioEngine> engine;
};

class SystemListening final : public StationAudio::Listening {
public:
    SystemListening(quint32 device, std::function<void()> changed)
        : listener(device, std::move(changed))
    {
    }
    bool listening() const override { return listener.listening(); }

private:
    AudioDevices::Listener listener;
};

class SystemAudio final : public StationAudio {
public:
    std::optional<quint32> device(const QString& name) override
    {
        return AudioDevices::device(name);
    }

    bool isRunningSomewhere(quint32 device) override
    {
        return AudioDevices::isRunningSomewhere(device);
    }

    bool anyOtherInput() override { return AudioDevices::anyOtherInput(); }

    std::unique_ptr<Listening> listen(quint32 device, std::function<void()> changed) override
    {
        return std::make_unique<SystemListening>(device, std::move(changed));
    }

    std::expected<std::unique_ptr<Engine>, QString> makeEngine(quint32 device,
                                                               Render render) override
    {
        // The leading `::` is needed: a plain `makeEngine` would find this member function and not
        // the platform's.
        auto engine = ::makeEngine(device, std::move(render));
        // The platform's error text is passed on unchanged, and no wrapper is made.
        if (!engine)
            return std::unexpected(engine.error());
        return std::make_unique<SystemEngine>(std::move(*engine));
    }

    bool isStationDefaultInput(const QString& deviceName) override
    {
        return AudioDevices::isStationDefaultInput(deviceName);
    }

    bool useStationAsDefaultInput(bool on, const QString& deviceName) override
    {
        return AudioDevices::useStationAsDefaultInput(on, deviceName);
    }
};

} // namespace

std::unique_ptr<StationAudio> StationAudio::system()
{
    return std::make_unique<SystemAudio>();
}
