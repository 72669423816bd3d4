#include "SignalRelay.h"

#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Written only while no relay exists, read by the handler.
volatile int writeEnd = -1;
int readEnd = -1;
// The pipe of the clock that ends the process; -1 until endWithin.
volatile int clockEnd = -1;
QHash<int, struct sigaction> previous;

extern "C" void relaySignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds signals enough to act on.
    for (const int fd : {writeEnd, clockEnd}) {
        if (fd >= 0) {
            const ssize_t written = ::write(fd, &byte, 1);
            (void)written;
        }
    }
    errno = saved;
}

extern "C" void dropSignal(int) {}

} // namespace

SignalRelay::SignalRelay(const QList<int>& numbers, std::function<void(int)> handler, QObject* parent)
    : QObject(parent), numbers(numbers), handler(std::move(handler))
{
    if (writeEnd >= 0)
        return; // another relay is in place
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = fds[0];
    writeEnd = fds[1];
    notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalRelay::drain);

    struct sigaction action = {};
    action.sa_handler = relaySignal;
    sigemptyset(&action.sa_mask);
    // Calls that other threads are in carry on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    ok = true;
    for (const int n : numbers) {
        struct sigaction old = {};
        if (::sigaction(n, &action, &old) == 0)
            previous.insert(n, old);
        else
            ok = false;
    }
}

SignalRelay::~SignalRelay()
{
    if (!notifier)
        return;
    for (auto it = previous.cbegin(); it != previous.cend(); ++it)
        ::sigaction(it.key(), &it.value(), nullptr);
    previous.clear();
    const int w = writeEnd;
    writeEnd = -1;
    ::close(w);
    ::close(readEnd);
    readEnd = -1;
    // The clock's thread reads the end of its pipe and goes.
    if (const int c = clockEnd; c >= 0) {
        clockEnd = -1;
        ::close(c);
    }
}

void SignalRelay::holdUntilExit()
{
    if (!notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = dropSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int n : std::as_const(numbers))
        ::sigaction(n, &action, nullptr);
    previous.clear(); // nothing to put back
    notifier->setEnabled(false);
}

void SignalRelay::endWithin(int ms, std::function<void(int)> last)
{
    int fds[2];
    if (!notifier || clockEnd >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Only the write end is the handler's: the clock waits on a blocking read.
    ::fcntl(fds[0], F_SETFL, 0);
    try {
        std::thread([readEnd = fds[0], ms, last = std::move(last)] {
            unsigned char number = 0;
            ssize_t n = 0;
            do
                n = ::read(readEnd, &number, 1);
            while (n < 0 && errno == EINTR);
            if (n != 1) {
                ::close(readEnd);
                return;
            }
            // The read end stays open: a later signal's byte would raise SIGPIPE without it.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            last(int(number));
        }).detach();
    } catch (const std::system_error&) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    clockEnd = fds[1];
}

void SignalRelay::drain()
{
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(readEnd, bytes, sizeof bytes);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            if (handler)
                handler(int(bytes[i]));
    }
}
