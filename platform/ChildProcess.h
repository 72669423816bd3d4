#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;

// A child process with pipes, for the few places that talk to a long-running child (the
// Station's ssh stream, its control connection, probes). It lives on the thread that
// created it, which must run an event loop; every callback runs there, in order.
//
// The child gets SIGTERM when the thread that started it ends, and with it the program, so
// nothing it starts outlives us. The path is run as it stands, with the arguments as a list:
// no shell, no search path.
class ChildProcess {
public:
    // What a standard stream of the child is connected to.
    enum class Channel { pipe, null, inherit };

    ChildProcess(QString program, QStringList arguments, Channel input = Channel::null,
                 Channel output = Channel::pipe, Channel error = Channel::null);
    // Drops the callbacks. A child still running is asked to end and killed when it has not
    // two seconds later; it is reaped on this thread's loop.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Each piece of standard output as it comes, in order. Without a callback the output
    // collects until takeOutput().
    void onOutput(std::function<void(const QByteArray&)> handler);
    // Standard error as UTF-8 text. A character split between two reads waits for its end;
    // a piece that is not valid UTF-8 is dropped whole.
    void onErrorText(std::function<void(const QString&)> handler);
    // The child ended: its exit code, or the number of the signal that ended it. After the
    // last output. The callback may destroy this object.
    void onExit(std::function<void(int status)> handler);

    // Launches; false when the program cannot be started, or not now for want of room in the
    // table of descriptors (then no callback ever runs).
    bool start();
    bool running() const;
    qint64 processId() const;
    // After the exit: the exit code, or the signal's number; -1 before.
    int exitStatus() const;
    bool exitedBySignal() const;

    enum class Write { written, full, failed };
    // Writes the bytes to the child's standard input in one write that never blocks: all of
    // them, or none while the pipe cannot take them whole (full; holds for up to PIPE_BUF,
    // 4096 bytes, and more is always full). Failed once the child no longer reads (the pipe
    // is then closed), after closeInput(), and when the input is not a pipe. Never raises
    // SIGPIPE.
    Write writeInput(const QByteArray& bytes);
    void closeInput();

    // SIGTERM; SIGKILL when the child still runs `killAfterMs` later (a negative value
    // never kills). The kill comes from this thread's loop or from waitForExit().
    void terminate(int killAfterMs = 2000);
    void kill();
    // Blocks until the child has ended or `ms` pass (-1: no limit), delivering its output
    // and its exit meanwhile. True when it has ended.
    bool waitForExit(int ms = -1);

    // The collected standard output (see onOutput).
    QByteArray takeOutput();

private:
    struct State;

    QProcess* process;
    std::shared_ptr<State> state;
    Channel input;
    int inputFd = -1;
};
