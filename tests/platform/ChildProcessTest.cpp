#include "platform/ChildProcess.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Channel = ChildProcess::Channel;
using Write = ChildProcess::Write;

namespace {

std::unique_ptr<ChildProcess> shell(const QString& script, Channel input = Channel::null,
                                    Channel output = Channel::pipe, Channel error = Channel::null)
{
    return std::make_unique<ChildProcess>(u"/bin/sh"_s, QStringList{u"-c"_s, script}, input, output,
                                          error);
}

// Gone, or a zombie nobody reaps (a container's first process may not).
bool ended(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

bool endsSoon(qint64 pid)
{
    const QDeadlineTimer deadline(5000);
    while (!ended(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

TEST(ChildProcess, DeliversOutputInOrderThenTheExit)
{
    // Many small pieces with pauses, then a large burst: every byte once, in order.
    auto child =
        shell(u"for i in 1 2 3 4 5; do printf \"piece$i;\"; sleep 0.02; done; seq 1 20000"_s);
    QByteArray seen;
    QStringList events;
    int status = -1;
    child->onOutput([&](const QByteArray& bytes) {
        seen += bytes;
        if (events.isEmpty() || events.last() != u"output"_s)
            events << u"output"_s;
    });
    child->onExit([&](int s) {
        status = s;
        events << u"exit"_s;
    });
    ASSERT_TRUE(child->start());
    ASSERT_TRUE(spinUntil([&] { return status >= 0; }));

    QByteArray expected = "piece1;piece2;piece3;piece4;piece5;";
    for (int i = 1; i <= 20000; ++i)
        expected += QByteArray::number(i) + '\n';
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(events, QStringList({u"output"_s, u"exit"_s}));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(child->exitedBySignal());
    EXPECT_FALSE(child->running());
}

TEST(ChildProcess, CollectsOutputWithoutCallbackAndReportsTheExitCode)
{
    auto child = shell(u"printf 'RUNNING\\n1\\n'; exit 3"_s);
    QByteArray output;
    int status = -1;
    ChildProcess* self = child.get();
    child->onExit([&](int s) {
        status = s;
        output = self->takeOutput();
    });
    ASSERT_TRUE(child->start());
    ASSERT_TRUE(spinUntil([&] { return status >= 0; }));
    EXPECT_EQ(status, 3);
    EXPECT_EQ(child->exitStatus(), 3);
    EXPECT_EQ(output, "RUNNING\n1\n");
}

TEST(ChildProcess, StandardErrorAsTextAcrossSplitCharacters)
{
    struct Case {
        const char* name;
        QString script;
        QString expected;
    };
    const QList<Case> cases = {
        // "ж" is D0 B6: its first byte comes in one read, the second in the next.
        {"split character", u"printf '\\320' >&2; sleep 0.3; printf '\\266 ok\\n' >&2"_s,
         u"ж ok\n"_s},
        // "€" is E2 82 AC, cut after its second byte.
        {"split after two bytes", u"printf 'a\\342\\202' >&2; sleep 0.3; printf '\\254b' >&2"_s,
         u"a€b"_s},
        {"invalid piece dropped", u"printf '\\377\\n' >&2; sleep 0.3; printf 'после\\n' >&2"_s,
         u"после\n"_s},
        {"unfinished at the end", u"printf 'конец\\320' >&2"_s, u"конец"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = shell(c.script, Channel::null, Channel::null, Channel::pipe);
        QString text;
        bool done = false;
        child->onErrorText([&](const QString& piece) { text += piece; });
        child->onExit([&](int) { done = true; });
        ASSERT_TRUE(child->start());
        ASSERT_TRUE(spinUntil([&] { return done; }));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ChildProcess, TerminateEndsAnObedientChildAndKillsOneThatIgnoresIt)
{
    struct Case {
        const char* name;
        QString script;
        int signal;
    };
    const QList<Case> cases = {
        {"obeys", u"exec sleep 30"_s, SIGTERM},
        // An ignored signal stays ignored across exec.
        {"ignores", u"trap '' TERM; exec sleep 30"_s, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Once through this thread's loop, once through a blocking wait.
        for (const bool blocking : {false, true}) {
            auto child = shell(c.script);
            int status = -1;
            child->onExit([&](int s) { status = s; });
            ASSERT_TRUE(child->start());
            QThread::msleep(100); // let the shell set its trap
            child->terminate(300);
            if (blocking)
                ASSERT_TRUE(child->waitForExit(5000));
            else
                ASSERT_TRUE(spinUntil([&] { return status >= 0; }, 5000));
            EXPECT_EQ(status, c.signal);
            EXPECT_TRUE(child->exitedBySignal());
        }
    }
}

TEST(ChildProcess, WaitForExitGivesUpAtItsTimeOut)
{
    auto child = shell(u"exec sleep 30"_s);
    ASSERT_TRUE(child->start());
    EXPECT_FALSE(child->waitForExit(100));
    EXPECT_TRUE(child->running());
    child->kill();
    EXPECT_TRUE(child->waitForExit(5000));
    EXPECT_EQ(child->exitStatus(), SIGKILL);
}

TEST(ChildProcess, ALaunchFailureRunsNoCallback)
{
    ChildProcess child(u"/nonexistent/program"_s, {});
    bool called = false;
    child.onExit([&](int) { called = true; });
    EXPECT_FALSE(child.start());
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(called);
    EXPECT_EQ(child.writeInput("x\n"), Write::failed);
}

TEST(ChildProcess, InputPipeCarriesLinesAndFailsOnceTheReaderIsGone)
{
    // The signal's default would end this test process if a write raised it.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);

    auto child = std::make_unique<ChildProcess>(u"/bin/cat"_s, QStringList{}, Channel::pipe);
    QByteArray echoed;
    int status = -1;
    child->onOutput([&](const QByteArray& b) { echoed += b; });
    child->onExit([&](int s) { status = s; });
    ASSERT_TRUE(child->start());
    EXPECT_EQ(child->writeInput("0e0e\n"), Write::written);
    EXPECT_EQ(child->writeInput("x\n"), Write::written);
    ASSERT_TRUE(spinUntil([&] { return echoed == "0e0e\nx\n"; }));
    child->closeInput();
    ASSERT_TRUE(spinUntil([&] { return status >= 0; }));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(child->writeInput("late\n"), Write::failed);

    // A reader that quits: the write fails instead of raising SIGPIPE.
    auto quitter = shell(u"exit 0"_s, Channel::pipe);
    ASSERT_TRUE(quitter->start());
    ASSERT_TRUE(quitter->waitForExit(5000));
    EXPECT_EQ(quitter->writeInput("x\n"), Write::failed);
    EXPECT_EQ(quitter->writeInput("x\n"), Write::failed);

    std::signal(SIGPIPE, previous);
}

// A reader that takes nothing for now: a piece goes in whole or not at all, never blocking,
// and what went in comes out whole once the reader reads.
TEST(ChildProcess, AFullInputPipeRefusesWholePiecesWithoutBlocking)
{
    QTemporaryDir dir;
    const QString go = dir.filePath(u"go"_s);
    // Read only once "go" exists; its input is made a pipe of one page before anything is
    // written.
    auto child =
        shell(u"while [ ! -f '"_s + go + u"' ]; do sleep 0.02; done; exec cat"_s, Channel::pipe);
    QByteArray echoed;
    child->onOutput([&](const QByteArray& b) { echoed += b; });
    ASSERT_TRUE(child->start());
    const int input =
        ::open(QByteArray("/proc/" + QByteArray::number(child->processId()) + "/fd/0"),
               O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(input, 0);
    ASSERT_EQ(::fcntl(input, F_SETPIPE_SZ, 4096), 4096);
    ::close(input);

    const QByteArray line = QByteArray("0e").repeated(72) + '\n'; // 145 bytes
    // On a thread of its own, so that a write that blocks fails the test instead of holding
    // it: the reader is then killed, which ends the write.
    auto filling = std::async(std::launch::async, [&] {
        int written = 0, refused = 0;
        while (refused < 3 && written < 1000) {
            const Write w = child->writeInput(line);
            if (w == Write::failed)
                return -1;
            (w == Write::written ? written : refused) += 1;
        }
        return written;
    });
    if (filling.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ::kill(pid_t(child->processId()), SIGKILL);
        filling.wait();
        FAIL() << "a write blocked";
    }
    const int written = filling.get();
    EXPECT_GT(written, 0);
    ASSERT_LT(written, 1000) << "the pipe never filled";
    EXPECT_EQ(child->writeInput(QByteArray(PIPE_BUF + 1, 'a')), Write::full);

    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(spinUntil([&] { return echoed.size() == written * line.size(); }));
    EXPECT_EQ(echoed, line.repeated(written));
    EXPECT_EQ(child->writeInput("x\n"), Write::written);
    ASSERT_TRUE(spinUntil([&] { return echoed.endsWith("\nx\n"); }));
    child->closeInput();
    EXPECT_TRUE(child->waitForExit(5000));
}

TEST(ChildProcess, TheExitCallbackMayDestroyTheChild)
{
    auto child = shell(u"printf done"_s);
    QByteArray seen;
    bool exited = false;
    child->onOutput([&](const QByteArray& b) { seen += b; });
    child->onExit([&](int) {
        exited = true;
        child.reset();
    });
    ASSERT_TRUE(child->start());
    ASSERT_TRUE(spinUntil([&] { return exited; }));
    EXPECT_EQ(seen, "done");
    EXPECT_EQ(child, nullptr);
    spinUntil([] { return false; }, 50); // the deferred delete
}

TEST(ChildProcess, DroppingARunningChildEndsIt)
{
    auto child = shell(u"exec sleep 30"_s);
    bool called = false;
    child->onExit([&](int) { called = true; });
    ASSERT_TRUE(child->start());
    const qint64 pid = child->processId();
    child.reset();
    EXPECT_TRUE(spinUntil([&] { return ended(pid); }, 5000));
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(called);
}

TEST(ChildProcessDeathTest, TheChildEndsWhenTheParentDies)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent is a fresh run of this test program, started by this one: it starts the
    // child, notes its pid where this process will look, and is killed outright, with no
    // chance to clean up.
    const auto pidFile = [](qint64 tester) {
        return QDir::temp().filePath(u"pelorix-death-%1.pid"_s.arg(tester));
    };
    EXPECT_EXIT(
        {
            // The test framework's own pipe must not reach the child: it would wait for it.
            for (const QString& fd : QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System))
                if (fd.toInt() > 2)
                    ::fcntl(fd.toInt(), F_SETFD, FD_CLOEXEC);
            ChildProcess child(u"/bin/sleep"_s, {u"30"_s});
            if (child.start()) {
                QFile f(pidFile(::getppid()));
                if (f.open(QIODevice::WriteOnly))
                    f.write(QByteArray::number(child.processId()));
            }
            std::raise(SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    QFile f(pidFile(::getpid()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const qint64 pid = f.readAll().toLongLong();
    f.remove();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(endsSoon(pid));
    if (!ended(pid))
        ::kill(pid_t(pid), SIGKILL);
}
