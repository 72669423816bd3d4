#pragma once

#include "mic/ChildRunner.h"
#include "mic/FlushHandshake.h"
#include "mic/Ring.h"
#include "mic/RingBreath.h"
#include "mic/SerialQueue.h"
#include "mic/StationAudio.h"
#include "mic/StationHealth.h"
#include "mic/StationMicControl.h"
#include "mic/StationPipeline.h"
#include "platform/DistributedNotifications.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChildProcess;

// The Station as the computer's microphone. While some program uses the output device
// "BlackHole 2ch", an ssh stream reads the speaker's microphone and the audio chain plays it
// into that device; when nobody else has recorded for three ticks and then 30 s more, the
// stream ends. Beside the stream one ssh control connection to the speaker is kept alive, so
// that the stream and the clean-up ride an established connection.
//
// Every bit of state lives on the serial queue "station-mic": a 700 ms tick drives the states,
// a 45 ms timer the LED ring, and child processes and the device listener report there. The
// owner's calls return at once and hand their values over through the queue; the audio output
// thread shares only the ring.
class StationMic final : public StationMicControl {
public:
    using State = StationMicControl::State;
    using Status = StationMicControl::Status;

    static constexpr int tickMs = 700;
    static constexpr int ringTickMs = 45;
    // A LED channel that takes no line for this long is dropped.
    static constexpr qint64 ledStallMs = 2000;
    static constexpr qsizetype ringCapacity = 64000; // 4 s

    // What tests replace; the program uses the defaults.
    struct Options {
        QString ssh = QStringLiteral("/usr/bin/ssh");
        std::function<QDateTime()> now;      // the system clock when empty
        std::unique_ptr<StationAudio> audio; // the sound server when empty
        QString bus; // the D-Bus address of the flush requests; the session bus when empty
    };

    // Ignores SIGPIPE for the process, so a write to a closed pipe fails instead.
    StationMic();
    explicit StationMic(Options options);
    // Ends what still runs (children get SIGTERM, a short wait reaps them) and the queue.
    ~StationMic() override;
    StationMic(const StationMic&) = delete;
    StationMic& operator=(const StationMic&) = delete;

    // The most recently created microphone while it exists; read on the main thread at exit.
    static StationMic* shared();

    // The owner's side. Host and port are the owner's own copies; the microphone gets them
    // through its queue, after whatever the owner asked for before.
    QString host() const override { return ownerHost; }
    QString port() const override { return ownerPort; }
    void setHost(const QString& host) override;
    void setPort(const QString& port) override;
    void setDeviceName(const QString& name);
    void setOnStatus(StatusCallback callback) override;
    // Without a host nothing happens. Otherwise the voice tool's flush requests and hold
    // notices are heard, and the tick starts; its first run is at once.
    void start() override;
    // Stops hearing the voice tool, then returns before the stream is torn down; the
    // tear-down, with its remote clean-up for the host and port of the time, runs on the queue.
    // From the call on nothing of the microphone runs until start(): no tick of any source,
    // no reboot, and the device listener and a probe under way are let go.
    void stop() override;
    void setNoiseSuppression(bool on) override;
    void rebootStation() override;
    bool isStationDefaultInput(const QString& deviceName) const override;
    bool useStationAsDefaultInput(bool on, const QString& deviceName) override;

    // The remote clean-up: kills the daemon's stream and LED processes on the speaker and
    // blanks the ring. Without waiting it only starts it. With waiting it is the end of the
    // microphone, for the program's exit: after everything queued before, the tick stops for
    // good, the clean-up runs to its end, and the stream and the control connection are ended
    // too; every wait is bounded (SIGTERM after 6 s, SIGKILL a second later). Any thread.
    void cleanupStation(bool wait);

    // The ssh command lines. The socket is the control connection's.
    static QString cleanupScript();
    static QString streamScript();
    static QStringList sshBaseOptions(const QString& socket);
    static QStringList streamArguments(const QString& socket, const QString& host,
                                       const QString& port);
    static QStringList cleanupArguments(const QString& socket, const QString& host,
                                        const QString& port);
    static QStringList masterCheckArguments(const QString& socket, const QString& host,
                                            const QString& port);
    static QStringList masterArguments(const QString& socket, const QString& host,
                                       const QString& port);
    static QStringList masterExitArguments(const QString& socket, const QString& host,
                                           const QString& port);
    // Library/Caches/Pelorix/ssh-station in the home folder, fixed when the microphone is made.
    const QString& controlPath() const { return socket; }

    // One step of the state machine; on the queue. The timer and the device listener run it
    // while the microphone is started.
    void tick();

private:
    friend struct StationMicInspector;

    void scheduleTick();
    void setState(State next, const QString& detail);
    void listenDevice(quint32 id);
    bool engineLost();
    QDateTime now() const;

    void keepMaster();
    void startStream(quint32 device);
    void stopStream();
    void streamEnded(ChildProcess* child);
    void launchCleanup();
    void finish();
    // A child we no longer listen to: asked to end, kept until it has, so that none is left.
    void retire(std::unique_ptr<ChildProcess> child);
    void handleChunk(const QByteArray& bytes);

    void startRingTimer();
    void ringTick();
    void sendRing(const QString& line);
    void resumeRing();

    void probeHealth();
    void reboot();

    void handleFlush(const QString& id, const QDateTime& moment);
    void settleFlushWaiters(bool finishing);
    void postFlushDone(const QString& id);
    void releaseRing();

    // What the health watch acts on.
    struct HealthSide final : StationHealth::Mic {
        explicit HealthSide(StationMic& mic) : mic(mic) {}
        bool isBroken() const override;
        bool isRebooting() const override;
        QString host() const override;
        QString port() const override;
        QString controlPath() const override;
        void stopStream() override;
        void setBroken(const QString& detail) override;
        void setRebooting(const QString& detail) override;
        void setIdle() override;
        void endControlConnection() override;

        StationMic& mic;
    };

    // The owner's thread.
    QString ownerHost;
    QString ownerPort = QStringLiteral("2222");

    const QString sshProgram;
    const std::function<QDateTime()> clock;
    const std::unique_ptr<StationAudio> audio;
    const QString socket;
    // Thread-safe: the owner's thread observes, the queue answers.
    const std::unique_ptr<DistributedNotifications> notices;
    std::unique_ptr<DistributedNotifications::Observer> flushObserver;
    std::unique_ptr<DistributedNotifications::Observer> holdObserver;
    // Between start and stop: cleared by stop at once, set on the queue by start.
    std::atomic<bool> watching = false;

    // The queue's, from here on.
    QString host_;
    QString port_ = QStringLiteral("2222");
    QString deviceName = QStringLiteral("BlackHole 2ch");
    StatusCallback onStatus;
    SerialQueue::Timer timer;
    std::unique_ptr<StationAudio::Engine> engine;
    std::unique_ptr<ChildProcess> ssh;
    Ring ring{ringCapacity};
    StationPipeline pipeline{ring};
    std::optional<QUuid> streamID;
    int idleChecks = 0;
    int quickFailures = 0;
    std::unique_ptr<ChildProcess> master;
    QDateTime masterCheckedAt;
    std::optional<quint32> listenedDevice;
    std::unique_ptr<StationAudio::Listening> listener;
    QDateTime streamStarted;
    QDateTime retryAfter;
    State state = State::idle;
    QDateTime lingerUntil;
    SerialQueue::Timer ringTimer;
    bool control = false; // the LED channel, the stream's standard input, is open
    // When the full channel refused its first line, since the last line it took.
    std::optional<QDateTime> ledFullSince;
    RingBreath wave;
    bool ringReleased = false;
    HealthSide healthSide{*this};
    StationHealth health;
    std::unique_ptr<ChildRunner> runner; // the probes and the reboot; made on the queue
    FlushHandshake flush;
    SerialQueue::Timer flushPoll;
    bool ended = false; // cleaned up for the exit: no tick runs any more
    std::vector<std::unique_ptr<ChildProcess>> cleanups; // remote clean-ups not waited for
    std::vector<std::unique_ptr<ChildProcess>> retired;

    // Last, so it ends before the fields its work touches.
    SerialQueue queue{QStringLiteral("station-mic")};
};
