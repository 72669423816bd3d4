#pragma once

#include "mic/StationMic.h"
#include "platform/ChildProcess.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <ostream>
#include <mutex>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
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
        bool present = true;
        bool running = false;
        bool otherInput = false;
        QString engineError; // empty: the engine starts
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
// "cleanup-stall" exists.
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

// The ssh children of this process that still run or wait to be reaped.
QList<qint64> sshChildren();

// Waits until `done` holds, `ms` at most; whether it holds.
bool waitFor(const std::function<bool()>& done, int ms = 10000);
