#pragma once

#include "mic/ChildRunner.h"
#include "mic/StationHealthWatch.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The Station's health watch and reboot, as the microphone runs them on its queue. Every
// tick may start a probe over ssh: every 120 s, every 30 s while the speaker is known to be
// broken, every 8 s while it reboots (but not in the first 20 s), one at a time. Its verdict
// breaks the microphone (stopping the stream) or heals it. The reboot sends a delayed reboot
// over its own ssh connection and ends the control connection, so that the keeper of that
// connection waits its usual pause before it reconnects.
class StationHealth {
public:
    static constexpr int probeKillMs = 10000;
    static constexpr int rebootKillMs = 12000;
    static constexpr qint64 quietAfterRebootMs = 20000;
    static constexpr qint64 intervalMs = 120000;
    static constexpr qint64 brokenIntervalMs = 30000;
    static constexpr qint64 rebootingIntervalMs = 8000;

    // Three lines: the capture's status, the platform-service count, the crash-line count.
    static QString probeCommand();
    static QString rebootCommand();
    // The probe rides the control connection at `socket` when one is up.
    static QStringList probeArguments(const QString& socket, const QString& host,
                                      const QString& port);
    // Always a connection of its own.
    static QStringList rebootArguments(const QString& host, const QString& port);

    // What the watch acts on: its microphone, on the microphone queue. The state changes go
    // through the microphone's own, which logs and reports them.
    class Mic {
    public:
        virtual ~Mic() = default;
        virtual bool isBroken() const = 0;
        virtual bool isRebooting() const = 0;
        virtual QString host() const = 0;
        virtual QString port() const = 0;
        virtual QString controlPath() const = 0;
        virtual void stopStream() = 0;
        virtual void setBroken(const QString& detail) = 0;
        virtual void setRebooting(const QString& detail) = 0;
        virtual void setIdle() = 0;
        // Ends the ssh control connection and restarts its pause.
        virtual void endControlConnection() = 0;
    };

    using Exit = ChildRunner::Exit;
    // Starts ssh as ChildRunner::run does; `done` runs on the microphone queue.
    using Run = std::function<bool(const QStringList& arguments, bool output, int killAfterMs,
                                   std::function<void(const Exit&)> done)>;

    StationHealth(Mic& mic, Run run);

    // Every tick: starts a probe when one is due.
    void probe(const QDateTime& now);
    // A probe's reading, none when it gave no usable answer.
    void apply(const std::optional<StationHealthWatch::Reading>& reading);
    // The reboot the user asked for; nothing while one runs or without a Station.
    void reboot(const QDateTime& now);

    // The watch's memory, on the microphone queue; the tick reads when the reboot was sent.
    StationHealthWatch health;
    QDateTime healthCheckedAt; // the last probe's start; the distant past at first
    bool healthRunning = false; // a probe is under way
    QDateTime rebootStarted;   // the distant past at first

private:
    Mic& mic;
    const Run run;
    quint64 rebootsSent = 0; // a probe's answer counts only while this is what it was at start
};
