#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The computer's audio devices, as the sound server (PulseAudio, or PipeWire's PulseAudio
// service) lists them. A device is a sink together with its monitor, which is the sink's
// input side (a null sink described "BlackHole 2ch" plays the Station and records as its
// monitor), or a source of its own (a microphone). Its name is the description that mixers
// show. A device id is its input side's source index plus one, so 0 is never a device.
//
// Every call makes a fresh connection that gives up after two seconds; a server that is absent
// or does not answer makes the call give its "cannot be read" answer. Safe on any thread.
namespace AudioDevices {

// Every device, in the server's order of their input sides; empty when it cannot be read.
QList<quint32> listDevices();
// The first device in that order whose name is exactly `name` (case and every character count).
std::optional<quint32> device(const QString& name);
// The device whose input side is the default source; 0 when that cannot be read.
quint32 defaultInput();
// `on`: makes the device `deviceName` the default input. Off: makes the first device whose
// name begins with "Микрофон" or, failing that, contains "Microphone" the default input. True
// when the server accepted the new default; false when no device qualifies or it refused.
bool useStationAsDefaultInput(bool on, const QString& deviceName);
// The device `deviceName` exists and is the default input.
bool isStationDefaultInput(const QString& deviceName);
// Some program plays into or records from the device; false when that cannot be read.
bool isRunningSomewhere(quint32 device);
// Some other process records audio from any device with a stream that is not paused; true
// when the list of recording streams cannot be read.
bool anyOtherInput();

// Tells when a device may have started or stopped running somewhere: the server's events on
// sinks, sources and recording streams are followed, and the callback runs (on the
// listener's own thread, so it should only hand the news on) whenever the device's
// running-somewhere flag reads differently from the last time. A server that cannot be
// reached at the start leaves the listener silent for good.
class Listener {
public:
    Listener(quint32 device, std::function<void()> changed);
    // Joins the listener's thread; never from within the callback.
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace AudioDevices
