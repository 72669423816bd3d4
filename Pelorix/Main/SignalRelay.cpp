#include "SignalRelay.h"

#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written only while no relay exists, read by the handler.
volatile int writeEnd = -1;
int readEnd = -1;
QHash<int, struct sigaction> previous;

extern "C" void relaySignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (writeEnd >= 0) {
        // A full pipe already holds signals enough to act on.
        const ssize_t written = ::write(writeEnd, &byte, 1);
        (void)written;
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
