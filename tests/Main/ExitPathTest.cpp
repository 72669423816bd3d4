// The pieces of the exit path: signals turned into calls on the main thread, and the end of
// every child the program started.
#include "Main/ExitGuard.h"
#include "Main/SignalRelay.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sys/wait.h>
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

namespace {

// Whether the process has ended: gone, or a zombie nobody has reaped yet.
bool ended(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

// A signal ends the process within the relay's bound though its main thread never comes back
// to its events, as one stuck in a wait of the X library's would not: a process of its own
// whose main thread only sleeps, with a child, dies of the signal and its child first.
TEST(SignalRelay, ASignalEndsTheProcessWithinItsBoundWhileTheMainThreadIsStuck)
{
    constexpr int boundMs = 1000;
    if (qEnvironmentVariableIsSet("PELORIX_STUCK")) {
        SignalRelay relay({SIGTERM}, [](int) { QCoreApplication::quit(); });
        ASSERT_TRUE(relay.installed());
        relay.endWithin(boundMs, [](int number) { ExitGuard::dieOfSignal(number, 2000); });
        QProcess child;
        child.start(u"/bin/sleep"_s, {u"60"_s});
        ASSERT_TRUE(child.waitForStarted());
        std::cout << "stuck " << child.processId() << std::endl;
        for (;;)
            ::pause();
    }
    const ChildSubreaper reaper;
    ASSERT_TRUE(reaper.on());
    QProcess stuck;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PELORIX_STUCK"_s, u"1"_s);
    stuck.setProcessEnvironment(env);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    stuck.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter="_s + QString::fromUtf8(test->test_suite_name()) + u'.' +
                 QString::fromUtf8(test->name())});
    ASSERT_TRUE(stuck.waitForStarted());
    QByteArray output;
    while (!output.contains("stuck ") || !output.endsWith('\n')) {
        ASSERT_TRUE(stuck.waitForReadyRead(60000)) << output.toStdString();
        output += stuck.readAllStandardOutput();
    }
    const qint64 grandchild = output.mid(output.indexOf("stuck ") + 6).trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);

    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(stuck.processId()), SIGTERM);
    ASSERT_TRUE(stuck.waitForFinished(60000)) << "still running a minute after SIGTERM";
    EXPECT_GE(clock.elapsed(), boundMs) << "ended before its exit path had its time";
    EXPECT_EQ(stuck.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(stuck.exitCode(), SIGTERM);
    EXPECT_TRUE(spinUntil([&] { return ended(grandchild); }, 10000));
    // Ours to reap once its parent has gone.
    ::kill(pid_t(grandchild), SIGKILL);
    ::waitpid(pid_t(grandchild), nullptr, WNOHANG);
}
