#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The process's table of descriptors, and the one budget every claim on it goes through. Where a
// descriptor cannot be had, some of the libraries the program stands on do not fail but end it or
// hang: GLib aborts a thread that starts without one for its event loop's wakeup, and libxcb
// waits for ever for a reply whose descriptor it could not receive (the window's shared memory,
// as it is resized). So what opens descriptors claims room for them first, counted against what
// is open now, and waits its turn when there is none, or fails as a read of its own.
//
// Two shares of the table, by what the claim is for:
// - `many`: what grows with an outage or with the configuration, connection attempts, lookups,
//   and each of a round's many calls (a node's read, a site's probe) with its thread and child.
//   These stop short of the last `reserve()` descriptors.
// - `one`: the program's reads of one of a kind that start a child or hold many files at once,
//   the Mac's, the VPS's ssh, a backup's tool. These may take the reserve but its last
//   `margin()`, which stays for what opens without a claim, one at a time and for a moment: the
//   window's, the main thread's files, a read's file or the thread it runs on.
namespace Descriptors {

// Raises the soft limit to the hard one, but not past `ceiling`; never lowers it. Before any
// thread starts; children inherit it.
void raiseLimit(int ceiling = 4096);
// The soft limit now.
int limit();
// How many more this process may open now; 0 when not even one is left to count them with.
int left();
// What `many` leaves: a quarter of the limit, at least 64.
int reserve();
// What `one` leaves: a quarter of the reserve.
int margin();

enum class Share { many, one };

// Room for descriptors about to be opened, held until the claim ends: while it is held, they
// count as open, so that claims made at once on many threads never share the same room. Once
// they are open, they count as open: a claim need not outlive the opening.
class Claim {
public:
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&& other) noexcept;
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    int size() const { return count; }
    // Moves `part` of this room (all there is, at most) into a claim of its own.
    Claim split(int part);

private:
    friend class Ledger;
    explicit Claim(int count) : count(count) {}
    int count;
};

// Room for `count` more now, or none when they do not fit in `share`.
std::optional<Claim> claim(int count = 1, Share share = Share::many);
// Room for `count` more, waited for until `deadline`; the claims of a share that wait are served
// in the order asked. None when the deadline came first: `what`, the read's own words
// ("узел a.example"), is then among the shortfalls until a claim of it gets room again.
std::optional<Claim> claim(int count, Share share, QDeadlineTimer deadline, const QString& what);

// The reads whose last claim found no room in time, in the order they found none; each for ten
// minutes at most since it last found none, so that a read no longer made goes too.
QStringList shortfalls();

// Room lent to the claims made on this thread while it stands: a claim that fits in what is left
// of it is taken from it at once, without waiting and without being counted again.
class Lend {
public:
    explicit Lend(Claim room);
    ~Lend();
    Lend(const Lend&) = delete;
    Lend& operator=(const Lend&) = delete;

private:
    Claim room;
    Claim* outer;
};

// A thread takes one descriptor as it starts, for its event loop's wakeup.
inline constexpr int threadStart = 1;

// One of many calls made at once.
struct Call {
    QString what;   // its read's own words, in a shortfall
    double timeout; // seconds it may wait for room
    int need = 0;   // what it opens beyond its thread's, lent to it (its child's, say)
};

// Makes `make(i)` for each call, each on a thread of its own, at most `atOnce` and otherwise as
// many at once as the table has room for (`many`): in their order, each waits for room for its
// thread and its need. A call that found none within its time-out is not made, nor any once the
// application has begun to end. Blocks until every call made has ended; gives whether each was
// made.
QList<bool> runEach(const QList<Call>& calls, const std::function<void(qsizetype)>& make,
                    int atOnce = 64);

} // namespace Descriptors
