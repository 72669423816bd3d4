#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A private PulseAudio server for one test, in a runtime folder of its own, so tests that run
// at once never meet. It serves a null sink described "BlackHole 2ch" (16 kHz, mono, float;
// its monitor is "blackhole.monitor") and three null sources, in this order: "Line In",
// "USB Microphone" and "Микрофон MacBook". While it lives, this process's PULSE_SERVER points
// at it, so the audio layer and the pulse tools the test starts find it. Runs as root too.
// The server gets SIGTERM if the test dies, and is stopped at the end.
class TestPulse {
public:
    TestPulse();
    ~TestPulse();
    TestPulse(const TestPulse&) = delete;
    TestPulse& operator=(const TestPulse&) = delete;

    // Empty when the server runs; otherwise why it does not.
    const QString& failure() const { return why; }
    static QString monitor() { return QStringLiteral("blackhole.monitor"); }

    // pactl with `arguments` against the server: its output after exit status 0, else none.
    std::optional<QString> pactl(const QStringList& arguments) const;
    // Loads a module and gives its index.
    std::optional<int> load(const QString& module, const QString& arguments = {}) const;
    bool unload(int module) const;
    // Index of the module that made the sink or source of this server name ("blackhole",
    // "linein", "usbmic", "builtinmic").
    std::optional<int> moduleOf(const QString& name) const;

    // Another recording program: parecord on `source`, writing nowhere. Started, not waited
    // for: the stream shows up a moment later.
    std::unique_ptr<QProcess> record(const QString& source = monitor()) const;
    // Raw capture from `source` as 32-bit float mono at 16 kHz, the samples on its output.
    std::unique_ptr<QProcess> capture(const QString& source = monitor()) const;

    // Stops the server; later connections fail.
    void stop();
    // Ends the server at once, as a crash does: its clients learn it from the socket alone.
    void kill();
    // Starts it again, on the same socket with the same devices, and waits until it answers.
    // With `renumber` the Station's sink is then made anew, so that its device gets another id.
    bool restart(bool renumber = false);

private:
    static QString stationSink();
    // Starts the server and waits until it answers: empty, or why it does not.
    QString launch();

    std::unique_ptr<QProcess> tool(const QString& program, const QStringList& arguments) const;

    QTemporaryDir dir;
    QProcess server;
    QString why;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> saved; // environment to restore
};

// Kills a child when the test that started it dies before it ends it.
void dieWithTest(QProcess& child);
