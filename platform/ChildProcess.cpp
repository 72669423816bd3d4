#include "platform/ChildProcess.h"

#include "common/Text.h"
#include "platform/Descriptors.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Length of an unfinished UTF-8 sequence at the end of `bytes` (0 to 3): a lead byte
// followed by fewer continuation bytes than it announces.
qsizetype unfinishedTail(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, n); ++back) {
        const auto c = uchar(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        const int length = (c & 0xE0) == 0xC0   ? 2
                           : (c & 0xF0) == 0xE0 ? 3
                           : (c & 0xF8) == 0xF0 ? 4
                                                : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// The most a start opens at once: two for each of three pipes, Qt's launch pipe and the pidfd.
constexpr int startDescriptors = 9;

} // namespace

struct ChildProcess::State {
    std::shared_ptr<const std::function<void(const QByteArray&)>> output;
    std::shared_ptr<const std::function<void(const QString&)>> errorText;
    std::shared_ptr<const std::function<void(int)>> exit;
    QByteArray errorCarry;
    std::optional<QDeadlineTimer> killAt;
    int status = -1;
    bool signalled = false;
    bool handleGone = false;
    int depth = 0; // callbacks of ours now running

    template <class F, class... A> void call(const std::shared_ptr<const F>& f, const A&... args)
    {
        if (!f)
            return;
        const auto keep = f;
        ++depth;
        (*keep)(args...);
        --depth;
    }

    void deliverOutput(QProcess* p)
    {
        if (!output)
            return;
        const QByteArray bytes = p->readAllStandardOutput();
        if (!bytes.isEmpty())
            call(output, bytes);
    }

    void deliverError(QProcess* p)
    {
        // Unread without a receiver: a standard error sent elsewhere cannot be read at all.
        if (!errorText)
            return;
        const QByteArray data = errorCarry + p->readAllStandardError();
        const qsizetype tail = unfinishedTail(data);
        errorCarry = data.right(tail);
        const QByteArray body = data.chopped(tail);
        if (body.isEmpty())
            return;
        if (const auto text = Text::strictUtf8(body))
            call(errorText, *text);
    }
};

ChildProcess::ChildProcess(QString program, QStringList arguments, Channel input, Channel output,
                           Channel error)
    : process(new QProcess), state(std::make_shared<State>()), input(input)
{
    process->setProgram(std::move(program));
    process->setArguments(std::move(arguments));

    const bool outInherit = output == Channel::inherit, errInherit = error == Channel::inherit;
    process->setProcessChannelMode(outInherit && errInherit ? QProcess::ForwardedChannels
                                   : outInherit             ? QProcess::ForwardedOutputChannel
                                   : errInherit             ? QProcess::ForwardedErrorChannel
                                                            : QProcess::SeparateChannels);
    if (output == Channel::null)
        process->setStandardOutputFile(QProcess::nullDevice());
    if (error == Channel::null)
        process->setStandardErrorFile(QProcess::nullDevice());
    // The input pipe is our own, so that a write is one plain write that can fail.
    if (input == Channel::null)
        process->setStandardInputFile(QProcess::nullDevice());
    else
        process->setInputChannelMode(QProcess::ForwardedInputChannel);

    QProcess* p = process;
    const std::shared_ptr<State> st = state;
    QObject::connect(p, &QProcess::readyReadStandardOutput, p, [p, st] { st->deliverOutput(p); });
    QObject::connect(p, &QProcess::readyReadStandardError, p, [p, st] { st->deliverError(p); });
    QObject::connect(p, &QProcess::finished, p, [p, st](int code, QProcess::ExitStatus how) {
        st->deliverOutput(p);
        st->deliverError(p);
        st->status = code;
        st->signalled = how == QProcess::CrashExit;
        st->call(st->exit, code);
    });
}

ChildProcess::~ChildProcess()
{
    state->output.reset();
    state->errorText.reset();
    state->exit.reset();
    state->handleGone = true;
    closeInput();
    if (running()) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        terminate();
    } else if (state->depth > 0) {
        process->deleteLater();
    } else {
        delete process;
    }
}

void ChildProcess::onOutput(std::function<void(const QByteArray&)> handler)
{
    state->output =
        std::make_shared<const std::function<void(const QByteArray&)>>(std::move(handler));
}

void ChildProcess::onErrorText(std::function<void(const QString&)> handler)
{
    state->errorText =
        std::make_shared<const std::function<void(const QString&)>>(std::move(handler));
}

void ChildProcess::onExit(std::function<void(int status)> handler)
{
    state->exit = std::make_shared<const std::function<void(int)>>(std::move(handler));
}

bool ChildProcess::start()
{
    if (process->state() != QProcess::NotRunning || state->status >= 0)
        return false;
    // What stays open of the start is counted as open once it has started.
    const std::optional<Descriptors::Claim> room =
        Descriptors::claim(startDescriptors, Descriptors::Share::one);
    if (!room)
        return false;
    int readFd = -1;
    if (input == Channel::pipe) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        readFd = fds[0];
        inputFd = fds[1];
        // Our end only: the child reads as it always does.
        ::fcntl(inputFd, F_SETFL, ::fcntl(inputFd, F_GETFL) | O_NONBLOCK);
    }
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([readFd, parent] {
        // In the child, between fork and exec: async-signal-safe calls only.
        if (readFd == 0)
            ::fcntl(0, F_SETFD, 0);
        else if (readFd > 0)
            ::dup2(readFd, 0);
        ::signal(SIGPIPE, SIG_DFL);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have gone before the request took hold.
        if (::getppid() != parent)
            ::_exit(127);
    });
    process->start(QIODevice::ReadOnly);
    const bool started = process->waitForStarted(-1);
    if (readFd >= 0)
        ::close(readFd);
    if (!started)
        closeInput();
    return started;
}

bool ChildProcess::running() const
{
    return process->state() != QProcess::NotRunning;
}

qint64 ChildProcess::processId() const
{
    return process->processId();
}

int ChildProcess::exitStatus() const
{
    return state->status;
}

bool ChildProcess::exitedBySignal() const
{
    return state->signalled;
}

ChildProcess::Write ChildProcess::writeInput(const QByteArray& bytes)
{
    if (inputFd < 0)
        return Write::failed;
    // Beyond PIPE_BUF a pipe may take a part and leave the reader half a piece.
    if (bytes.size() > PIPE_BUF)
        return Write::full;
    // SIGPIPE is held back for this thread while writing, and one that the write raised
    // is taken out again, whatever the process does with the signal.
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    // Up to PIPE_BUF bytes go in whole or not at all: a short count cannot happen.
    ssize_t n;
    do
        n = ::write(inputFd, bytes.constData(), size_t(bytes.size()));
    while (n < 0 && errno == EINTR);
    const int error = n < 0 ? errno : 0;
    if (error == EPIPE && !wasPending) {
        const timespec none{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (n == ssize_t(bytes.size()))
        return Write::written;
    if (error == EAGAIN || error == EWOULDBLOCK)
        return Write::full;
    closeInput();
    return Write::failed;
}

void ChildProcess::closeInput()
{
    if (inputFd >= 0)
        ::close(inputFd);
    inputFd = -1;
}

void ChildProcess::terminate(int killAfterMs)
{
    if (!running())
        return;
    process->terminate();
    if (killAfterMs < 0)
        return;
    state->killAt = QDeadlineTimer(killAfterMs, Qt::PreciseTimer);
    QProcess* p = process;
    QTimer::singleShot(killAfterMs, Qt::PreciseTimer, p, [p] {
        if (p->state() != QProcess::NotRunning)
            p->kill();
    });
}

void ChildProcess::kill()
{
    if (running())
        process->kill();
}

bool ChildProcess::waitForExit(int ms)
{
    // The exit callback may destroy this object while we wait: keep what is read after it.
    const std::shared_ptr<State> st = state;
    QProcess* p = process;
    const QDeadlineTimer until =
        ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms, Qt::PreciseTimer);
    while (!st->handleGone && p->state() != QProcess::NotRunning) {
        qint64 slice = until.remainingTime(); // -1: for ever
        if (st->killAt) {
            if (st->killAt->hasExpired()) {
                p->kill();
                st->killAt.reset();
                continue;
            }
            const qint64 toKill = st->killAt->remainingTime();
            slice = slice < 0 ? toKill : std::min(slice, toKill);
        }
        if (slice == 0 && until.hasExpired())
            break;
        p->waitForFinished(slice < 0 ? -1 : int(std::clamp<qint64>(slice, 1, 60'000)));
        if (until.hasExpired() && !st->handleGone && p->state() != QProcess::NotRunning &&
            !(st->killAt && st->killAt->hasExpired()))
            break;
    }
    return st->handleGone || p->state() == QProcess::NotRunning;
}

QByteArray ChildProcess::takeOutput()
{
    return process->readAllStandardOutput();
}
