#pragma once

#include "config/EnumWords.h"
#include "platform/AudioDevices.h"

#include <QString>

#include <functional>
#include <optional>

// What the owner of the Station microphone (the Store) asks of it: the Station's address,
// start and stop, noise suppression, the reboot that the header's pill requests, the status
// reports, and the default audio input of the system. The microphone itself derives from
// this, so `StationMic::State` and `StationMic::Status` are these.
class StationMicControl {
public:
    // The words are what the interface shows.
    enum class State { noDriver, idle, streaming, lingering, broken, rebooting, error };

    struct Status {
        State state = State::idle;
        double level = -120.0; // dBFS of the last chunk while streaming, else -120
        QString detail;

        bool operator==(const Status&) const = default;
    };

    // Called on the microphone's own thread; the receiver hops to its own before touching
    // its state.
    using StatusCallback = std::function<void(const Status&)>;

    virtual ~StationMicControl() = default;

    // Empty host: no Station. The owner changes them only while the microphone is stopped.
    virtual QString host() const = 0;
    virtual QString port() const = 0;
    virtual void setHost(const QString& host) = 0;
    virtual void setPort(const QString& port) = 0;

    virtual void setOnStatus(StatusCallback callback) = 0;
    // start does nothing without a host; the owner calls it once, or again after stop.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setNoiseSuppression(bool on) = 0;
    // Returns at once; the reboot runs on the microphone's thread.
    virtual void rebootStation() = 0;

    // The system's default input, asked on the caller's thread.
    virtual bool isStationDefaultInput(const QString& deviceName) const = 0;
    // True when the default input was switched to the device (on) or back to the
    // computer's own microphone (off).
    virtual bool useStationAsDefaultInput(bool on, const QString& deviceName) = 0;
};

template <>
inline constexpr std::array enumWords<StationMicControl::State> = {
    QStringView(u"нет драйвера BlackHole"), QStringView(u"ждёт"), QStringView(u"слушает"),
    QStringView(u"дослушивает"), QStringView(u"Станция сбоит — нужна перезагрузка"),
    QStringView(u"перезагружается"), QStringView(u"ошибка")};

// A microphone with no Station: it never starts and reports nothing; the default input is
// the system's own. Stands in wherever no streaming microphone is wanted. Given an answer for
// the default input, it keeps that answer instead and asks the audio system nothing.
class NoStationMic final : public StationMicControl {
public:
    NoStationMic() = default;
    explicit NoStationMic(bool stationIsDefaultInput) : fixedDefault(stationIsDefaultInput) {}

    QString host() const override { return hostText; }
    QString port() const override { return portText; }
    void setHost(const QString& host) override { hostText = host; }
    void setPort(const QString& port) override { portText = port; }
    void setOnStatus(StatusCallback) override {}
    void start() override {}
    void stop() override {}
    void setNoiseSuppression(bool) override {}
    void rebootStation() override {}
    bool isStationDefaultInput(const QString& deviceName) const override
    {
        return fixedDefault ? *fixedDefault : AudioDevices::isStationDefaultInput(deviceName);
    }
    bool useStationAsDefaultInput(bool on, const QString& deviceName) override
    {
        if (!fixedDefault)
            return AudioDevices::useStationAsDefaultInput(on, deviceName);
        fixedDefault = on;
        return true;
    }

private:
    std::optional<bool> fixedDefault;
    QString hostText;
    QString portText = QStringLiteral("2222");
};
