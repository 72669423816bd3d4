#pragma once

#include "mic/StationMic.h"
#include "platform/ChildProcess.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(StationMic::State s, std::ostream* os)
{
    *os << toString(s).toStdString();
}

inline void PrintTo(const StationMic::Status& s, std::ostream* os)
{
    *os << toString(s.state).toStdString() << " " << s.level << " «" << s.detail.toStdString()
        << "»";
}

// Reaches into a microphone for the tests: everything runs on its queue.
struct StationMicInspector {
    template <class F> static auto onQueue(StationMic& mic, F read)
    {
        decltype(read(mic)) value{};
        mic.queue.sync([&] { value = read(mic); });
        return value;
    }
    static void tick(StationMic& mic)
    {
        mic.queue.sync([&] { mic.tick(); });
    }
    static StationMic::State state(StationMic& mic)
    {
        return onQueue(mic, [](StationMic& m) { return m.state; });
    }
    // Waits for everything queued so far.
    static void drain(StationMic& mic)
    {
        mic.queue.sync([] {});
    }
    static std::optional<QDateTime> ledFullSince(StationMic& mic)
    {
        return onQueue(mic, [](StationMic& m) { return m.ledFullSince; });
    }
    static void sendRing(StationMic& mic, const QString& line)
    {
        mic.queue.sync([&] { mic.sendRing(line); });
    }
    static bool listening(StationMic& mic)
    {
        return onQueue(mic, [](StationMic& m) { return m.listener && m.listener->listening(); });
    }
    // Keeps the queue busy while it lives: nothing of the microphone runs meanwhile.
    class Hold {
    public:
        explicit Hold(StationMic& mic)
        {
            const auto entered = std::make_shared<std::promise<void>>();
            std::future<void> in = entered->get_future();
            mic.queue.post([entered, open = gate.get_future().share()] {
                entered->set_value();
                open.wait();
            });
            in.wait();
        }
        ~Hold() { gate.set_value(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        std::promise<void> gate;
    };
    // Puts the microphone in a state that other parts lead to (a reboot, a failure).
    static void force(StationMic& mic, StationMic::State state, const QDateTime& rebootStarted)
    {
        mic.queue.sync([&] {
            mic.state = state;
            mic.health.rebootStarted = rebootStarted;
        });
    }
    static qint64 received(StationMic& mic)
    {
        return onQueue(mic, [](StationMic& m) { return m.pipeline.clock.received; });
    }
    static std::optional<QUuid> streamID(StationMic& mic)
    {
        return onQueue(mic, [](StationMic& m) { return m.streamID; });
    }
    static qint64 streamPid(StationMic& mic)
    {
        return onQueue(mic, [](StationMic& m) { return m.ssh ? m.ssh->processId() : qint64(0); });
    }
    static bool control(StationMic& mic)
    {
        return onQueue(mic, [](StationMic& m) { return m.control; });
    }
    // Whether the LED channel is open, or none when the queue does not get to the question
    // within `ms` (it is held).
    static std::optional<bool> controlWithin(StationMic& mic, int ms)
    {
        const auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> got = answer->get_future();
        mic.queue.post([&mic, answer] { answer->set_value(mic.control); });
        if (got.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready)
            return std::nullopt;
        return got.get();
    }
    static void stopStream(StationMic& mic)
    {
        mic.queue.sync([&] { mic.stopStream(); });
    }
};

// A clock that moves only when told; readable from any thread.
class FakeClock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC))
        : ms(start.toMSecsSinceEpoch())
    {
    }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }
    void advance(qint64 byMs) { ms += byMs; }

private:
    std::atomic<qint64> ms;
};

// The device layer as the test sets it. "Running somewhere" and "another recording program"
// are plain flags; the engine is a stand-in, or fails with the text given.
class FakeAudio final : public StationAudio {
public:
    struct Flags {
        quint32 id = 7; // the device's
        bool present = true;
        bool running = false;
        bool otherInput = false;
        QString engineError; // empty: the engine starts

        // A running engine's failure; empty while it plays.
        void failEngines(const QString& why);
        QString engineFailure() const;
        // Runs the callback of every listener ever made, released ones too, as their news
        // may still be on their way when they go.
        void fireListeners() const;
        // Listeners made so far, and held now.
        int listenersMade() const;
        int listenersHeld() const;

        mutable std::mutex lock;
        QString failure;
        QList<std::function<void()>> changed;
        int held = 0;
    };
    static std::shared_ptr<Flags> make() { return std::make_shared<Flags>(); }

    explicit FakeAudio(std::shared_ptr<Flags> flags) : flags(std::move(flags)) {}
    std::optional<quint32> device(const QString& name) override;
    bool isRunningSomewhere(quint32) override;
    bool anyOtherInput() override;
    std::unique_ptr<Listening> listen(quint32, std::function<void()>) override;
    std::expected<std::unique_ptr<Engine>, QString> makeEngine(quint32, Render) override;
    bool isStationDefaultInput(const QString&) override { return false; }
    bool useStationAsDefaultInput(bool, const QString&) override { return false; }

private:
    std::shared_ptr<Flags> flags;
};

// Every status the microphone reports, in order.
class StatusLog {
public:
    StationMic::StatusCallback callback();
    QList<StationMic::Status> all() const;
    // The reports since the last call.
    QList<StationMic::Status> fresh();
    // Waits until a report more than `count` has come.
    bool waitForMore(qsizetype count, int ms = 10000) const;
    qsizetype size() const;

private:
    mutable std::mutex lock;
    QList<StationMic::Status> statuses;
    qsizetype seen = 0;
};

// The microphone log's texts (without their time stamps), from a mark on.
class LogMark {
public:
    LogMark();
    // The texts written since the mark, and moves the mark past them.
    QStringList fresh();

private:
    qsizetype start;
};

// An ssh stand-in that notes every call and plays the Station's side without a network:
// the control-connection test succeeds while "master-alive" exists, the stream prints
// "stream.out" (once, or for ever while "stream-repeat" exists), closes its input when
// "stream-deaf" exists, and then waits to be ended; the clean-up ends at once unless
// "cleanup-stall" exists. The stream never reads its input; with "led-page" it waits for
// MicRig::narrowLed before it prints, and once "led-read" exists its input is read into "led".
class FakeSsh {
public:
    FakeSsh();
    QString program() const { return dir.filePath(QStringLiteral("ssh")); }
    QString path(const QString& name) const { return dir.filePath(name); }
    void set(const QString& name, const QByteArray& content = {}) const;
    void unset(const QString& name) const;
    // One argument list per call, in the order they began.
    QList<QStringList> calls() const;

private:
    QTemporaryDir dir;
};

// A microphone on the fake device layer and, unless told otherwise, the fake clock, with the
// ssh stand-in; its host is set, and it is not started.
struct MicRig {
    struct Setup {
        QString engineError; // what the engine's start fails with; empty: it starts
        bool realClock = false;
        QString bus; // the D-Bus address of the flush requests; none when empty
    };

    MicRig();
    explicit MicRig(Setup setup);

    // Makes the running stream's LED channel a pipe of one page (4096 bytes) and lets the
    // stand-in's stream begin (see "led-page"); whether the pipe was narrowed.
    bool narrowLed() const;
    // Stream launches so far.
    int streams() const;
    // Ends the running stream from outside, as a lost connection does, and waits for its report.
    StationMic::Status endStream();

    FakeSsh ssh;
    FakeClock clock;
    std::shared_ptr<FakeAudio::Flags> flags = FakeAudio::make();
    StatusLog statuses;
    std::unique_ptr<StationMic> mic;
};

// The voice tool's side of the flush handshake: its own connection to the test's bus.
class VoiceTool {
public:
    explicit VoiceTool(const QString& bus);

    void flush(const QString& id, std::optional<double> t);
    void hold();
    // (object, userInfo "id") of every answer so far.
    QList<std::pair<QString, QString>> all() const;
    // The answers' objects.
    QStringList ids() const;

    DistributedNotifications center;
    std::unique_ptr<DistributedNotifications::Observer> answers;

private:
    mutable std::mutex lock;
    QList<std::pair<QString, QString>> flushed;
};

// Seconds since 1970 now, as the voice tool names a moment.
double secondsNow();

// The ssh children of this process that still run or wait to be reaped.
QList<qint64> sshChildren();

// Waits until `done` holds, `ms` at most; whether it holds.
bool waitFor(const std::function<bool()>& done, int ms = 10000);
