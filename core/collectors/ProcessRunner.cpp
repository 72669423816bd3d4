#include "ProcessRunner.h"

#include "common/Text.h"
#include "platform/Descriptors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Grace between the termination request and the kill of a timed-out child's group.
constexpr int killGraceMs = 2000;
// How often the reaper looks whether a timed-out child has ended.
constexpr int reapPollMs = 100;

// One thread with an event loop that outlives every caller: timed-out children finish
// dying there, so the caller can return at its time-out. Never destroyed on purpose; the
// process may exit while it still waits on a child.
QThread* reaperThread()
{
    static QThread* thread = [] {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("process-reaper"));
        t->start();
        return t;
    }();
    return thread;
}

// The child leads its own process group, so the signals reach whatever it started too.
void signalGroup(qint64 pid, int signal)
{
    if (pid > 0)
        ::kill(-pid_t(pid), signal);
}

// Asks a timed-out child and its group to end, kills the group after the grace (whether
// or not the child itself is gone by then: what it started may ignore the request) and frees
// the process object once the child has been reaped. The reaper polls rather than waits for
// finished(): a child started on a thread without an event dispatcher never announces it.
void abandon(QProcess* child)
{
    const qint64 pid = child->processId();
    signalGroup(pid, SIGTERM);
    // What a dying child still writes is read and thrown away, not kept.
    child->closeReadChannel(QProcess::StandardOutput);
    child->moveToThread(reaperThread());
    QMetaObject::invokeMethod(
        child,
        [child, pid] {
            QTimer::singleShot(killGraceMs, [pid] { signalGroup(pid, SIGKILL); });
            auto* poll = new QTimer(child);
            QObject::connect(poll, &QTimer::timeout, child, [child] {
                if (child->state() == QProcess::NotRunning || child->waitForFinished(0))
                    child->deleteLater();
            });
            poll->start(reapPollMs);
        },
        Qt::QueuedConnection);
}

} // namespace

std::optional<QString> runProcess(const QString& path, const QStringList& arguments, double timeout,
                                  qsizetype maxOutput)
{
    // A deadline taken on the monotonic clock right before the launch bounds the whole call.
    const qint64 ms = std::isfinite(timeout) ? qint64(std::ceil(std::max(timeout, 0.0) * 1000))
                                             : std::numeric_limits<qint64>::max();
    QDeadlineTimer deadline(ms);

    // A program that is not there is not started: Qt leaves a pipe open for each launch that
    // fails, and a missing tool (Time Machine's on Linux) is asked at every backups read.
    const QByteArray program = QFile::encodeName(path);
    struct stat file = {};
    if (::stat(program.constData(), &file) != 0 || !S_ISREG(file.st_mode) ||
        ::access(program.constData(), X_OK) != 0)
        return std::nullopt;
    // Within the call's bound; one of the many calls of a fleet read brings its own.
    std::optional<Descriptors::Claim> room = Descriptors::claim(
        processStart, Descriptors::Share::one, deadline, u"запуск "_s + QFileInfo(path).fileName());
    if (!room)
        return std::nullopt;

    auto* child = new QProcess;
    child->setProgram(path);
    child->setArguments(arguments);
    child->setStandardInputFile(QProcess::nullDevice());
    child->setStandardErrorFile(QProcess::nullDevice());
    // The child dies with the program, even one killed outright. The kernel ties the request to
    // the thread that forked it, and QProcess forks on this one, which waits here for the child
    // (or hands a timed-out one to the reaper, which kills it anyway).
    const pid_t parent = ::getpid();
    child->setChildProcessModifier([parent] {
        // Between fork and exec: async-signal-safe calls only.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have gone before the request took hold.
        if (::getppid() != parent)
            ::_exit(127);
    });
    child->start(QIODevice::ReadOnly);
    const bool started = child->waitForStarted(-1);
    // What stays open of the start is counted as open from now on.
    room.reset();
    if (!started) {
        delete child;
        return std::nullopt;
    }

    // Each wait returns as soon as a piece of output has been read (or the child has exited),
    // so the output can be held to its cap however fast the child writes. waitForReadyRead
    // returns when the child itself exits, even if something it started still holds the pipe
    // open; once the pipe is closed only the exit is left to wait for.
    QByteArray output;
    bool finished = child->state() == QProcess::NotRunning;
    while (!finished && !deadline.hasExpired()) {
        const int left = int(std::clamp<qint64>(deadline.remainingTime(), 1, 60'000));
        if (!child->waitForReadyRead(left) && child->state() != QProcess::NotRunning &&
            !deadline.hasExpired())
            child->waitForFinished(int(std::clamp<qint64>(deadline.remainingTime(), 1, 60'000)));
        finished = child->state() == QProcess::NotRunning;
        output += child->readAllStandardOutput();
        if (output.size() > maxOutput) {
            abandon(child);
            return std::nullopt;
        }
    }
    if (!finished) {
        abandon(child);
        return std::nullopt;
    }

    const bool ok = child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0;
    output += child->readAllStandardOutput();
    delete child;
    if (!ok || output.size() > maxOutput)
        return std::nullopt;
    return Text::strictUtf8(output);
}
