#include "platform/Descriptors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>

namespace Descriptors {

namespace {

// The descriptors open now, the listing's own left out; absent when it cannot be listed.
std::optional<int> open()
{
    DIR* const folder = ::opendir("/proc/self/fd");
    if (!folder)
        return std::nullopt;
    int count = 0;
    while (const dirent* entry = ::readdir(folder))
        count += entry->d_name[0] != '.';
    ::closedir(folder);
    return count - 1;
}

// How often the first claim in line looks at the table again: descriptors are closed without a
// word to the budget.
constexpr auto lookAgain = std::chrono::milliseconds(20);

// How long a read that found no room is told of: two of the fleet's rounds.
constexpr qint64 missedForMs = 10 * 60 * 1000;

// The room lent to this thread's claims (Lend).
thread_local Claim* lent = nullptr;

} // namespace

// Everything claimed and waited for, under one lock.
class Ledger {
public:
    // Never destroyed: a claim may end as the process does.
    static Ledger& instance()
    {
        // A forked child has none of its parent's threads, so none of their claims either: it
        // starts with a ledger of its own, the parent's left as the fork found it, locked.
        static const bool made = [] {
            current = new Ledger;
            ::pthread_atfork([] { current->lock.lock(); }, [] { current->lock.unlock(); },
                             [] { current = new Ledger; });
            return true;
        }();
        (void)made;
        return *current;
    }

    std::optional<Claim> take(int count, Share share)
    {
        const std::lock_guard guard(lock);
        if (!fits(count, share))
            return std::nullopt;
        claimed += count;
        return Claim(count);
    }

    std::optional<Claim> await(int count, Share share, QDeadlineTimer deadline, const QString& what)
    {
        std::unique_lock guard(lock);
        std::deque<quint64>& line = lines[int(share)];
        const quint64 ticket = ++tickets;
        line.push_back(ticket);
        for (;;) {
            const bool first = line.front() == ticket;
            if (first && fits(count, share)) {
                line.pop_front();
                claimed += count;
                std::erase_if(missed, [&](const Missed& m) { return m.what == what; });
                changed.notify_all();
                return Claim(count);
            }
            if (deadline.hasExpired()) {
                std::erase(line, ticket);
                if (!what.isEmpty()) {
                    auto it = std::find_if(missed.begin(), missed.end(),
                                           [&](const Missed& m) { return m.what == what; });
                    if (it == missed.end())
                        it = missed.insert(it, {what, {}});
                    it->at.start();
                }
                changed.notify_all();
                return std::nullopt;
            }
            // The others wait for the line to move.
            const qint64 remaining = deadline.remainingTime(); // -1: for ever
            const auto until = std::chrono::milliseconds(remaining);
            if (first)
                changed.wait_for(guard, remaining < 0 ? lookAgain : std::min(lookAgain, until));
            else if (remaining < 0)
                changed.wait(guard);
            else
                changed.wait_for(guard, until);
        }
    }

    void give(int count)
    {
        const std::lock_guard guard(lock);
        claimed -= count;
        changed.notify_all();
    }

    QStringList shortfalls()
    {
        const std::lock_guard guard(lock);
        std::erase_if(missed, [](const Missed& m) { return m.at.hasExpired(missedForMs); });
        QStringList out;
        for (const Missed& m : missed)
            out.append(m.what);
        return out;
    }

private:
    // Under the lock. What is claimed may be open by now too: counted twice, on the safe side.
    bool fits(int count, Share share) const
    {
        return left() - claimed - count >= (share == Share::many ? reserve() : margin());
    }

    static inline Ledger* current = nullptr;

    std::mutex lock;
    std::condition_variable changed;
    int claimed = 0;
    quint64 tickets = 0;
    std::deque<quint64> lines[2]; // the claims waiting, by share, the first in line in front
    struct Missed {
        QString what;
        QElapsedTimer at; // when it last found no room
    };
    std::vector<Missed> missed;
};

void raiseLimit(int ceiling)
{
    rlimit limits{};
    if (::getrlimit(RLIMIT_NOFILE, &limits) != 0)
        return;
    const rlim_t wanted = std::min(limits.rlim_max, rlim_t(ceiling));
    if (limits.rlim_cur >= wanted)
        return;
    limits.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &limits);
}

int limit()
{
    rlimit limits{};
    if (::getrlimit(RLIMIT_NOFILE, &limits) != 0)
        return 0;
    return int(std::min(limits.rlim_cur, rlim_t(INT_MAX)));
}

int left()
{
    const std::optional<int> now = open();
    return now ? std::max(0, limit() - *now) : 0;
}

int reserve()
{
    return std::max(64, limit() / 4);
}

int margin()
{
    return reserve() / 4;
}

Claim::Claim(Claim&& other) noexcept : count(std::exchange(other.count, 0)) {}

Claim& Claim::operator=(Claim&& other) noexcept
{
    std::swap(count, other.count);
    return *this;
}

Claim::~Claim()
{
    if (count != 0)
        Ledger::instance().give(count);
}

Claim Claim::split(int part)
{
    part = std::clamp(part, 0, count);
    count -= part;
    return Claim(part);
}

namespace {

std::optional<Claim> fromLent(int count)
{
    if (lent && count > 0 && count <= lent->size())
        return lent->split(count);
    return std::nullopt;
}

} // namespace

std::optional<Claim> claim(int count, Share share)
{
    if (std::optional<Claim> room = fromLent(count))
        return room;
    return Ledger::instance().take(count, share);
}

std::optional<Claim> claim(int count, Share share, QDeadlineTimer deadline, const QString& what)
{
    if (std::optional<Claim> room = fromLent(count))
        return room;
    return Ledger::instance().await(count, share, deadline, what);
}

QStringList shortfalls()
{
    return Ledger::instance().shortfalls();
}

Lend::Lend(Claim room) : room(std::move(room)), outer(std::exchange(lent, &this->room)) {}

Lend::~Lend()
{
    lent = outer;
}

QList<bool> runEach(const QList<Call>& calls, const std::function<void(qsizetype)>& make,
                    int atOnce)
{
    QList<bool> made(calls.size(), false);
    if (calls.isEmpty())
        return made;
    // Each call's time-out runs from now, whatever the calls before it waited.
    QList<QDeadlineTimer> deadlines;
    for (const Call& call : calls)
        deadlines.append(QDeadlineTimer(qint64(std::max(call.timeout, 0.0) * 1000)));

    // The pool's threads end with the calls.
    QThreadPool pool;
    pool.setMaxThreadCount(int(std::min<qsizetype>(std::max(atOnce, 1), calls.size())));
    // A call waits for a thread of the pool before it claims room, so that no room is held by a
    // call that cannot start.
    QSemaphore threads(pool.maxThreadCount());
    for (qsizetype i = 0; i < calls.size(); ++i) {
        threads.acquire();
        std::optional<Claim> room =
            claim(threadStart + calls[i].need, Share::many, deadlines[i], calls[i].what);
        // None starts once the application ends.
        if (!room || QCoreApplication::closingDown()) {
            threads.release();
            continue;
        }
        made[i] = true;
        auto held = std::make_shared<std::optional<Claim>>(std::move(room));
        pool.start([held, i, need = calls[i].need, &make, &threads] {
            // The thread's own descriptor is open by now.
            Lend room((*held)->split(need));
            held->reset();
            make(i);
            threads.release();
        });
    }
    pool.waitForDone();
    return made;
}

} // namespace Descriptors
