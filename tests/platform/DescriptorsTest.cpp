// The process's table of descriptors, in a child whose table is spent but for a few: each share
// of claims stops short of what it leaves, claims held at once never share room, a claim that
// waits is served in turn or names its read, many calls run as many at once as fit, and the
// limit is raised toward the hard one but never lowered.
#include "platform/Descriptors.h"

#include "support/SpentDescriptors.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <sys/resource.h>

using namespace Qt::StringLiterals;
using Descriptors::Share;

namespace {

// Claims of one descriptor until none fits.
std::vector<Descriptors::Claim> claimAll(Share share)
{
    std::vector<Descriptors::Claim> held;
    while (std::optional<Descriptors::Claim> claim = Descriptors::claim(1, share))
        held.push_back(std::move(*claim));
    return held;
}

} // namespace

TEST(Descriptors, ClaimsStopShortOfTheReserveAndNeverShareRoom)
{
    // The child's soft limit is 512 at most: a reserve of 128, a margin of 32, and two more
    // left free.
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    ASSERT_GE(limits.rlim_cur, 512u) << "the test needs a soft limit of 512";
    const auto lines = withDescriptorsSpent(130, [](const std::function<void()>& giveBack) {
        QStringList out{QString::number(Descriptors::reserve()),
                        QString::number(Descriptors::margin()),
                        QString::number(Descriptors::left())};
        std::vector<Descriptors::Claim> many = claimAll(Share::many);
        // The program's own reads still have the reserve but its margin.
        std::vector<Descriptors::Claim> one = claimAll(Share::one);
        out << QString::number(many.size()) << QString::number(one.size());
        one.clear();
        // Two at once do not fit where one does.
        if (!many.empty())
            many.pop_back();
        out << QString::number(Descriptors::claim(2).has_value())
            << QString::number(Descriptors::claim(1).has_value());
        many.clear();
        giveBack();
        int ended = 0;
        while (ended < 200 && Descriptors::claim())
            ++ended; // each claim ends at once
        out << QString::number(ended);
        return out;
    });
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (QStringList{u"128"_s, u"32"_s, u"130"_s, u"2"_s, u"96"_s, u"0"_s, u"1"_s,
                                   u"200"_s}));
}

// Two claims wait in line for room beyond the reserve: a later one that would fit does not pass
// the first; the program's own reads do not wait behind them; one whose time-out passes first
// names its read among the shortfalls until a claim of it finds room.
TEST(Descriptors, AClaimThatWaitsIsServedInTurnOrNamesItsRead)
{
    const auto lines = withDescriptorsSpent(131, [](const std::function<void()>&) {
        QStringList out;
        // Three beyond the reserve, held as an outage's attempts would hold them.
        std::vector<Descriptors::Claim> outage = claimAll(Share::many);
        out << QString::number(outage.size());
        std::mutex lock;
        QStringList served;
        std::vector<Descriptors::Claim> kept;
        const auto wait = [&](int count, const QString& what) {
            std::optional<Descriptors::Claim> room =
                Descriptors::claim(count, Share::many, QDeadlineTimer(10000), what);
            const std::lock_guard guard(lock);
            served << what;
            if (room)
                kept.push_back(std::move(*room));
        };
        const auto servedNow = [&] {
            const std::lock_guard guard(lock);
            return served.join(u' ');
        };
        std::thread first(wait, 2, u"a"_s);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::thread second(wait, 1, u"b"_s);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        outage.pop_back(); // room for the second, not for the first
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        out << u'[' + servedNow() + u']';
        out << QString::number(
            Descriptors::claim(1, Share::one, QDeadlineTimer(0), u"сведения о Mac"_s).has_value());
        outage.pop_back();
        first.join();
        out << u'[' + servedNow() + u']';
        outage.pop_back();
        second.join();
        out << u'[' + servedNow() + u']';

        // No room comes within the time-out.
        QElapsedTimer clock;
        clock.start();
        out << QString::number(
            Descriptors::claim(1, Share::many, QDeadlineTimer(300), u"узел c.test"_s).has_value());
        out << QString::number(clock.elapsed() >= 300) << Descriptors::shortfalls().join(u',');
        kept.clear();
        out << QString::number(
            Descriptors::claim(1, Share::many, QDeadlineTimer(300), u"узел c.test"_s).has_value());
        out << Descriptors::shortfalls().join(u',');
        return out;
    });
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (QStringList{u"3"_s, u"[]"_s, u"1"_s, u"[a]"_s, u"[a b]"_s, u"0"_s, u"1"_s,
                                   u"узел c.test"_s, u"1"_s, u""_s}));
}

// Calls whose room fits three at once run three at once, in their order; one whose time-out
// passes while the three run is not made, and is named. Room lent to a thread serves its claims
// although the table has none left.
TEST(Descriptors, ManyCallsRunAsManyAtOnceAsFitAndLentRoomServesItsThread)
{
    // Room for three calls and a half beyond the reserve, whatever this process's limit.
    const int need = int((Descriptors::left() - Descriptors::reserve()) / 3.5) - 1;
    ASSERT_GT(need, 16);
    std::atomic<int> running = 0, most = 0;
    QList<Descriptors::Call> calls;
    for (int i = 0; i < 6; ++i)
        calls.append({u"вызов %1"_s.arg(i), i == 3 ? 0.05 : 10, need});
    const QList<bool> made = Descriptors::runEach(calls, [&](qsizetype) {
        const int now = ++running;
        for (int seen = most; seen < now && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        --running;
    });
    EXPECT_EQ(made, (QList<bool>{true, true, true, false, true, true}));
    EXPECT_EQ(most, 3);
    EXPECT_EQ(Descriptors::shortfalls(), QStringList{u"вызов 3"_s});
    // Room found again takes its read off the list.
    EXPECT_TRUE(Descriptors::claim(1, Share::many, QDeadlineTimer(0), u"вызов 3"_s));
    EXPECT_TRUE(Descriptors::shortfalls().isEmpty());

    // Every descriptor beyond the reserve, and a few of the reserve for threads that end.
    std::optional<Descriptors::Claim> outage =
        Descriptors::claim(Descriptors::left() - Descriptors::reserve());
    std::optional<Descriptors::Claim> ending = Descriptors::claim(16, Share::one);
    ASSERT_TRUE(outage && ending);
    {
        const Descriptors::Lend lent(outage->split(5));
        const std::optional<Descriptors::Claim> mine = Descriptors::claim(3);
        EXPECT_TRUE(mine) << "from the lent room";
        EXPECT_FALSE(Descriptors::claim(3)) << "two lent left, and the table full";
    }
    // What was lent is the table's again.
    ending.reset();
    EXPECT_TRUE(Descriptors::claim(5));
}

TEST(Descriptors, TheSoftLimitIsRaisedTowardTheHardOneAndNeverLowered)
{
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    ASSERT_GE(limits.rlim_max, 2048u) << "the test lowers a hard limit of 2048 at least";
    const auto lines = withDescriptorsSpent(1000, [](const std::function<void()>&) {
        rlimit limits{};
        ::getrlimit(RLIMIT_NOFILE, &limits);
        limits.rlim_cur = 256;
        limits.rlim_max = 2048;
        if (::setrlimit(RLIMIT_NOFILE, &limits) != 0)
            return QStringList{u"not set"_s};
        QStringList out;
        for (const int ceiling : {1024, 4096, 512}) {
            Descriptors::raiseLimit(ceiling);
            out << QString::number(Descriptors::limit());
        }
        return out;
    });
    ASSERT_TRUE(lines);
    // To the ceiling, then to the hard limit, and never down again.
    EXPECT_EQ(*lines, (QStringList{u"1024"_s, u"2048"_s, u"2048"_s}));
}
