#include "platform/MinuteClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

MinuteClock::MinuteClock(QObject* parent, int period) : QObject(parent), period(period)
{
    fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        fallback.setInterval(1000);
        connect(&fallback, &QTimer::timeout, this, &MinuteClock::turned);
        fallback.start();
        return;
    }
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &MinuteClock::fired);
    arm();
}

MinuteClock::~MinuteClock()
{
    delete notifier;
    if (fd >= 0)
        ::close(fd);
}

MinuteClock& MinuteClock::shared()
{
    static QPointer<MinuteClock> clock;
    if (!clock)
        clock = new MinuteClock(QCoreApplication::instance());
    return *clock;
}

std::time_t MinuteClock::nextTurn(std::time_t now, int secondOfMinute, int period)
{
    // A leap second counts as the minute's last, so the turn is still ahead.
    return now - std::clamp(secondOfMinute, 0, 59) % period + period;
}

void MinuteClock::arm()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The local clock's seconds: a zone's offset need not be whole minutes.
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    itimerspec when{};
    when.it_value.tv_sec = nextTurn(now.tv_sec, local.tm_sec, period);
    ::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}

void MinuteClock::fired()
{
    // Either the turn came or the clock was set (the read then fails with ECANCELED); both
    // mean the shown time may be stale.
    std::uint64_t turns = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd, &turns, sizeof turns);
    arm();
    emit turned();
}
