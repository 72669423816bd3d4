// The pieces of the exit path: signals turned into calls on the main thread, and the end of
// every child the program started.
#include "Main/ExitGuard.h"
#include "Main/SignalRelay.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The mask of a /proc/<pid>/status line ("SigBlk:", "SigCgt:") as bits.
quint64 statusMask(qint64 pid, const QByteArray& field)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return ~quint64(0);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().toULongLong(nullptr, 16);
    return ~quint64(0);
}

constexpr quint64 bit(int signal)
{
    return quint64(1) << (signal - 1);
}

} // namespace

TEST(SignalRelay, SignalsArriveOnTheMainThreadAndChildrenKeepTheDefaults)
{
    QList<int> seen;
    {
        SignalRelay relay({SIGUSR1, SIGUSR2}, [&](int n) { seen << n; });
        ASSERT_TRUE(relay.installed());
        // A second relay while one is in place does nothing.
        SignalRelay other({SIGUSR1}, [](int) { ADD_FAILURE() << "second relay called"; });
        EXPECT_FALSE(other.installed());

        ::raise(SIGUSR1);
        ::kill(::getpid(), SIGUSR2);
        EXPECT_TRUE(spinUntil([&] { return seen.size() == 2; }, 5000));
        EXPECT_EQ(seen, (QList<int>{SIGUSR1, SIGUSR2}));

        // A child started now neither blocks nor catches them: exec resets a caught signal.
        QProcess child;
        child.start(u"/bin/sleep"_s, {u"5"_s});
        ASSERT_TRUE(child.waitForStarted());
        EXPECT_EQ(statusMask(child.processId(), "SigBlk:") & (bit(SIGUSR1) | bit(SIGUSR2)), 0u);
        EXPECT_EQ(statusMask(child.processId(), "SigCgt:") & (bit(SIGUSR1) | bit(SIGUSR2)), 0u);
        child.kill();
        child.waitForFinished();
    }
    // Gone with the relay: the earlier action (here the default) is back.
    struct sigaction now = {};
    ::sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Once held, the signals are dropped for the rest of the process, after the relay too, while
// a child started then still gets the default actions.
TEST(SignalRelay, HeldSignalsAreDroppedUntilTheProcessEnds)
{
    int calls = 0;
    {
        SignalRelay relay({SIGUSR1}, [&](int) { ++calls; });
        ASSERT_TRUE(relay.installed());
        relay.holdUntilExit();
        ::raise(SIGUSR1);
        QCoreApplication::processEvents();
    }
    // The default action would end this process here.
    ::raise(SIGUSR1);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);

    QProcess child;
    child.start(u"/bin/sleep"_s, {u"5"_s});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_EQ(statusMask(child.processId(), "SigCgt:") & bit(SIGUSR1), 0u);
    EXPECT_EQ(statusMask(child.processId(), "SigIgn:") & bit(SIGUSR1), 0u);
    child.kill();
    child.waitForFinished();
    ::signal(SIGUSR1, SIG_DFL);
}

TEST(ExitGuard, EveryChildEndsAndOneThatIgnoresTheRequestIsKilled)
{
    QProcess polite, stubborn;
    polite.start(u"/bin/sleep"_s, {u"30"_s});
    // Leads its own group, as the collectors' children do, ignores SIGTERM, and starts a
    // grandchild that ignores it too.
    stubborn.setChildProcessModifier([] { ::setpgid(0, 0); });
    stubborn.start(u"/bin/sh"_s, {u"-c"_s, u"trap '' TERM; sleep 30 & wait"_s});
    ASSERT_TRUE(polite.waitForStarted());
    ASSERT_TRUE(stubborn.waitForStarted());
    const qint64 group = stubborn.processId();
    ASSERT_TRUE(spinUntil([] { return ExitGuard::children().size() >= 2; }, 5000));
    // Asked before its shell has come to the trap, the stubborn one would end as politely.
    ASSERT_TRUE(spinUntil(
        [group] { return (statusMask(group, "SigIgn:") & bit(SIGTERM)) != 0; }, 5000));

    EXPECT_EQ(ExitGuard::endChildren(500), 1);
    EXPECT_TRUE(polite.waitForFinished(5000));
    EXPECT_TRUE(stubborn.waitForFinished(5000));
    EXPECT_EQ(stubborn.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(ExitGuard::children().isEmpty());
    // The grandchild went with its group.
    EXPECT_TRUE(spinUntil([group] { return ::kill(-pid_t(group), 0) != 0; }, 5000));
}
