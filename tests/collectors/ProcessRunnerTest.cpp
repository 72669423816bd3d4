/*
 * Starts real shell commands and checks what the runner returns, how soon it returns and which
 * processes are left afterwards. Output comes back only after a clean exit; a failure, a time-out
 * or too much output gives an absent value. Tests that must see a process die have the script
 * write its number to a file, read that file, and then poll the process's entry under /proc.
 * Others measure elapsed time against limits chosen well below the sleep or the time-out they must
 * not wait for.
 */
#include "collectors/ProcessRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

// Runs a script through the shell; the time-out is in seconds, and tests about time pass their
// own.
std::optional<QString> sh(const QString& script, double timeout = 10)
{
    return runProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, timeout);
}

// A process has ended once it is reaped; an orphan may stay a zombie when the machine's
// first process does not reap, so `zombieCounts` accepts that too.
bool gone(qint64 pid, bool zombieCounts)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows the command name, which may itself contain parentheses, so the last
    // one is used. In "812 (sleep) Z 1" it is at index 10 and the state at 12. A line without any,
    // such as an empty read, counts as ended only where a zombie would.
    const qsizetype close = line.lastIndexOf(')');
    return zombieCounts && (close < 0 || line.mid(close + 2, 1) == "Z");
}

// Waits (for at most a generous while) until the process has ended.
bool endsSoon(qint64 pid, bool zombieCounts)
{
    QElapsedTimer clock;
    clock.start();
    while (!gone(pid, zombieCounts) && clock.elapsed() < 15'000)
        QThread::msleep(20);
    // Asked once more because the loop also ends when time runs out.
    return gone(pid, zombieCounts);
}

// The script writes its file in its own time, and the file may exist before it has content, so an
// empty one is read again. After five seconds the result is 0, which callers reject as a process
// number.
qint64 readPid(const QString& file)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll().trimmed();
            if (!text.isEmpty())
                return text.toLongLong();
        }
        QThread::msleep(10);
    }
    return 0;
}

} // namespace

TEST(ProcessRunner, OutputOnlyAfterACleanExit)
{
    struct Case {
        const char* name;
        QString script;
        // Absent means failure; an empty string means success without output.
        std::optional<QString> expected;
    };
    // The bytes \377 and \376 never occur in UTF-8, and \320 begins a two-byte character that is
    // then missing its second byte. In the last case field 5 of the stat line is the process
    // group, which equals the shell's own number only when the shell leads a group.
    const QList<Case> cases = {
        {"text", u"printf 'готово\\n'"_qs, u"готово\n"_qs},
        {"empty success is present", u"true"_qs, QString()},
        {"standard error is never seen", u"echo oops >&2"_qs, QString()},
        {"status 1 after printing", u"echo partial; exit 1"_qs, std::nullopt},
        {"killed by a signal", u"echo partial; kill -KILL $$"_qs, std::nullopt},
        {"invalid UTF-8", u"printf 'ok\\377\\376'"_qs, std::nullopt},
        {"cut off inside a character", u"printf 'ok\\320'"_qs, std::nullopt},
        {"standard input is the null device", u"readlink /proc/self/fd/0"_qs, u"/dev/null\n"_qs},
        {"own process group", u"[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && echo own"_qs,
         u"own\n"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = sh(c.script);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(ProcessRunner, ArgumentsReachTheChildUnchanged)
{
    // printf repeats its format until the arguments run out, so each one appears in its own
    // brackets and the empty one as "[]". With no shell in between, "$HOME" and "*" are not
    // expanded.
    const auto out =
        runProcess(u"/usr/bin/printf"_qs,
                   {u"[%s]"_qs, u"a b"_qs, u"$HOME"_qs, u"*"_qs, QString(), u"'\""_qs}, 10);
    EXPECT_EQ(out, u"[a b][$HOME][*][]['\"]"_qs);
}

// Asked again and again, as the backups read asks for a tool that Linux lacks, and each
// time without a descriptor left open.
TEST(ProcessRunner, MissingExecutableIsAbsentAtOnce)
{
    // System is included because descriptors may lead to pipes and sockets, which are not ordinary
    // files. Listing the folder opens a descriptor itself, but it does so in both counts.
    const auto openFiles = [] {
        return QDir(u"/proc/self/fd"_qs)
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
            .size();
    };
    QTemporaryDir dir;
    QFile text(dir.filePath(u"notes.txt"_qs));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("echo hello\n");
    text.close();
    ASSERT_TRUE(text.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    const qsizetype before = openFiles();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runProcess(u"/nonexistent/tool"_qs, {}, 30), std::nullopt);
        EXPECT_EQ(runProcess(text.fileName(), {}, 30), std::nullopt); // not executable
        EXPECT_EQ(runProcess(u"/usr/bin"_qs, {}, 30), std::nullopt);  // a folder
    }
    EXPECT_EQ(openFiles(), before);
}

TEST(ProcessRunner, LargeOutputComesBackByteForByte)
{
    QTemporaryDir dir;
    QByteArray data;
    // The lines vary in length and mix one-byte with multi-byte characters, so block boundaries
    // can fall inside a character. The total is far above the default pipe capacity on Linux, so
    // the child cannot finish unless its output is read while it runs.
    for (int i = 0; data.size() < 900'000; ++i)
        data += QStringLiteral("строка %1 — ").arg(i).toUtf8() + QByteArray(i % 97, 'x') + '\n';
    QFile file(dir.filePath(u"big.txt"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();

    const auto out = runProcess(u"/bin/cat"_qs, {file.fileName()}, 30);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->toUtf8(), data);
}

// Each case names, in the file "pid", the process that must die after the time-out.
struct TimeOutCase {
    const char* name;
    const char* script;
    bool orphan;      // the named process is a grandchild, reaped by whoever adopts it
    bool plainThread; // the call runs on a thread that Qt did not start
};

class ProcessRunnerTimeOut : public testing::TestWithParam<TimeOutCase> {};

TEST_P(ProcessRunnerTimeOut, EndsTheCallAndTheChild)
{
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    // The script enters the temporary folder first, so the relative file "pid" lands there, and
    // gives up if it cannot.
    const QString script =
        u"cd '%1' || exit 1; %2"_qs.arg(dir.path(), QString::fromUtf8(GetParam().script));
    // Starts with a value, so a call that never ran cannot pass for a time-out.
    std::optional<QString> out = u"not run"_qs;
    if (GetParam().plainThread)
        std::thread([&] { out = sh(script, 0.5); }).join();
    else
        out = sh(script, 0.5);
    // Taken before the waits below, which may last seconds themselves.
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(out, std::nullopt);
    EXPECT_LT(elapsed, 3000);
    const qint64 pid = readPid(dir.filePath(u"pid"_qs));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(endsSoon(pid, GetParam().orphan));
}

// exec keeps the process number, so $$ names the sleep itself, while $! names a background child.
// An ignored TERM is inherited, so in the fourth case shell and child both ignore it. In the last
// only the grandchild does: the shell may die at once, and the grandchild must still be reached.
INSTANTIATE_TEST_SUITE_P(
    Children, ProcessRunnerTimeOut,
    testing::Values(
        TimeOutCase{"PlainSleep", "echo $$ > pid; exec sleep 30", false, false},
        TimeOutCase{"PlainSleepOnAPlainThread", "echo $$ > pid; exec sleep 30", false, true},
        TimeOutCase{"IgnoresTerm", "trap '' TERM; echo $$ > pid; exec sleep 30", false, false},
        TimeOutCase{"GrandchildIgnoresTerm", "trap '' TERM; sleep 30 & echo $! > pid; wait", true,
                    false},
        TimeOutCase{"OnlyGrandchildIgnoresTerm",
                    "(trap '' TERM; exec sleep 30) & echo $! > pid; wait", true, false}),
    [](const testing::TestParamInfo<TimeOutCase>& info) { return info.param.name; });

TEST(ProcessRunner, GrandchildHoldingThePipeDoesNotHoldTheCaller)
{
    QElapsedTimer clock;
    clock.start();
    // The background sleep inherits standard output and keeps the pipe open after the shell exits.
    // Returning within 10 seconds shows that neither the sleep's 30 nor the time-out's 20 were
    // waited for.
    const auto out = sh(u"sleep 30 & echo $!"_qs, 20);
    EXPECT_LT(clock.elapsed(), 10'000);
    ASSERT_TRUE(out);
    const qint64 pid = out->trimmed().toLongLong();
    // Must hold before the kill: a process number of 0 would signal the test's own group.
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
}

TEST(ProcessRunner, ConcurrentCallsStayApart)
{
    QThreadPool pool;
    // Room for the slow call and all seven fast ones at once, however few cores the machine has.
    pool.setMaxThreadCount(8);
    std::atomic<int> fastDone = 0;
    std::atomic<int> fastDoneBeforeSlow = -1;
    QList<QFuture<std::optional<QString>>> calls;
    calls.append(QtConcurrent::run(&pool, [&] {
        auto out = sh(u"exec sleep 30"_qs, 1);
        // Read after the slow call has timed out, so 7 shows that no fast call had to wait for it.
        // The initial -1 would show that this line was never reached.
        fastDoneBeforeSlow = fastDone.load();
        return out;
    }));
    for (int i = 1; i < 8; ++i)
        calls.append(QtConcurrent::run(&pool, [&, i] {
            auto out = sh(u"printf 'call %1'"_qs.arg(i));
            ++fastDone;
            return out;
        }));
    for (auto& c : calls)
        c.waitForFinished();

    EXPECT_EQ(calls[0].result(), std::nullopt);
    EXPECT_EQ(fastDoneBeforeSlow.load(), 7);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(calls[i].result(), u"call %1"_qs.arg(i));
}

TEST(ProcessRunner, OutputIsCappedAt32MiB)
{
    // 33,554,432 bytes. A zero byte is valid UTF-8 and decodes to one character, so the size in
    // characters equals the bytes sent.
    constexpr qint64 cap = qint64(32) << 20;
    // Exactly the cap still arrives whole.
    const auto full = sh(u"head -c %1 /dev/zero"_qs.arg(cap), 60);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), cap);
    // One byte more loses the whole output instead of cutting it short.
    EXPECT_EQ(sh(u"head -c %1 /dev/zero"_qs.arg(cap + 1), 60), std::nullopt);
    // A smaller cap asked for holds the same way.
    const auto within = [](qint64 bytes) {
        return runProcess(u"/bin/sh"_qs, {u"-c"_qs, u"head -c %1 /dev/zero"_qs.arg(bytes)}, 60,
                          1 << 20);
    };
    EXPECT_TRUE(within(1 << 20));
    EXPECT_EQ(within((1 << 20) + 1), std::nullopt);

    // An endless stream ends the call long before its time-out, and the whole group with it.
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    const auto out =
        sh(u"cd '%1' || exit 1; (exec yes) & echo $! > pid; wait"_qs.arg(dir.path()), 120);
    EXPECT_EQ(out, std::nullopt);
    // Half the time-out, so the cap must have ended the call and not the clock.
    EXPECT_LT(clock.elapsed(), 60'000);
    const qint64 pid = readPid(dir.filePath(u"pid"_qs));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(endsSoon(pid, true));
}
