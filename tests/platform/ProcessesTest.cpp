#include "platform/Processes.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Want {
    QString path;
    quint64 pages;
    double cpu; // percent of one processor
};

// The fixture's times are in the 100 ticks a second that Linux shows to every program.
void expectReading(const QList<Processes::Process>& got, const std::map<int, Want>& want)
{
    ASSERT_EQ(sysconf(_SC_CLK_TCK), 100);
    const quint64 page = quint64(sysconf(_SC_PAGESIZE));
    std::map<int, Processes::Process> byPid;
    for (const auto& p : got)
        byPid[p.pid] = p;
    ASSERT_EQ(byPid.size(), want.size());
    for (const auto& [pid, w] : want) {
        ASSERT_TRUE(byPid.contains(pid)) << pid;
        const Processes::Process& p = byPid[pid];
        EXPECT_EQ(p.path, w.path) << pid;
        EXPECT_EQ(p.rss, w.pages * page) << pid;
        EXPECT_NEAR(p.cpu, w.cpu, 1e-9) << pid;
    }
}

// A reading that must succeed, its list whole.
QList<Processes::Process> listed(Processes::Sampler& sampler,
                                 const QString& procRoot = QStringLiteral("/proc"))
{
    auto reading = sampler.read(procRoot);
    if (!reading) {
        ADD_FAILURE() << reading.error().toStdString();
        return {};
    }
    return std::move(*reading);
}

} // namespace

TEST(Processes, TwoReadingsOfATree)
{
    Processes::Sampler sampler;
    // Kernel threads (2, 87) are left out. The first reading knows no earlier one, so CPU is
    // the average since each process started, 1000 s after boot.
    expectReading(listed(sampler, fixturePath(u"platform/processes/before/proc"_s)),
                  {
                      {1, {u"/usr/lib/systemd/systemd"_s, 3000, 5.0 / 999.9 * 100}},
                      // No exe link: argv[0] names the program.
                      {400, {u"/usr/sbin/sshd"_s, 1500, 0.5 / 800 * 100}},
                      // argv[0] overwritten with a title: the task name.
                      {401, {u"sshd"_s, 900, 0.1 / 500 * 100}},
                      {402, {u"bash"_s, 1200, 0.03 / 499 * 100}},
                      // The task name has blanks; the figures after it still read.
                      {500, {u"/usr/lib/firefox/firefox"_s, 25000, 10.0 / 200 * 100}},
                      // Neither link nor arguments: the task name, parentheses and all.
                      {501, {u"my (odd) task"_s, 100, 0.1 / 100 * 100}},
                      // The binary was replaced while it ran.
                      {600, {u"/opt/My Tools/bin/tool"_s, 700, 1.0 / 50 * 100}},
                  });

    // Two seconds later: the share of those two seconds. 400 has ended; 600 is a new process
    // under an old number and 800 is new, both measured since they started.
    expectReading(listed(sampler, fixturePath(u"platform/processes/after/proc"_s)),
                  {
                      {1, {u"/usr/lib/systemd/systemd"_s, 3000, 0.2 / 2 * 100}},
                      {401, {u"sshd"_s, 900, 0}},
                      {402, {u"bash"_s, 1200, 0}},
                      {500, {u"/usr/lib/firefox/firefox"_s, 26000, 2.0 / 2 * 100}},
                      {501, {u"my (odd) task"_s, 100, 0}},
                      {600, {u"/usr/bin/python3.11"_s, 800, 0.5 / 1 * 100}},
                      // The task name is cut to 15 bytes; argv[0] starts with it.
                      {800, {u"/usr/libexec/gnome-calendar-server"_s, 2000, 0.25 / 0.5 * 100}},
                  });

    EXPECT_FALSE(sampler.read(u"/nonexistent"_s));
}

// A copy of the fixture's first tree that a test may change.
class ProcessTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        std::error_code error;
        std::filesystem::copy(
            fixturePath(u"platform/processes/before/proc"_s).toStdString(), proc.toStdString(),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
            error);
        ASSERT_FALSE(error) << error.message();
    }
    static void write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    static qsizetype openFiles()
    {
        return QDir(u"/proc/self/fd"_s)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
            .size();
    }
    QTemporaryDir dir;
    const QString proc = dir.filePath(u"proc"_s);
};

// Kernel threads are told apart once; a number that a kernel thread had and a process has
// now is a new entry of the tree, and is read.
TEST_F(ProcessTree, KernelThreadsByTheirEntry)
{
    const QByteArray user = "87 (worker) S 1 87 87 0 -1 4194560 0 0 0 0 100 0 0 0 20 0 1 0 50 "
                            "1000 250 0\n";

    Processes::Sampler sampler;
    auto pids = [&] {
        QList<int> out;
        for (const auto& p : listed(sampler, proc))
            out.append(p.pid);
        std::sort(out.begin(), out.end());
        return out;
    };
    const QList<int> first = pids();
    ASSERT_FALSE(first.contains(2));
    ASSERT_FALSE(first.contains(87));

    // The same entries: their stat files are not read again.
    write(proc + u"/2/stat"_s, QByteArray(user).replace("87", "2"));
    EXPECT_EQ(pids(), first);

    // 87 ended and a process took its number: the tree has a new entry for it.
    const QString fresh = dir.filePath(u"fresh"_s);
    ASSERT_TRUE(QDir().mkpath(fresh));
    write(fresh + u"/stat"_s, user);
    ASSERT_TRUE(QDir(proc + u"/87"_s).removeRecursively());
    ASSERT_TRUE(QDir().rename(fresh, proc + u"/87"_s));
    QList<int> now = first;
    now.append(87);
    std::sort(now.begin(), now.end());
    EXPECT_EQ(pids(), now);
}

// A process that runs another program under the same number and start is not taken for the
// program it ran before; nor is a new process under an old number.
TEST_F(ProcessTree, ANumberRunsAnotherProgram)
{
    Processes::Sampler sampler;
    auto pathOf = [&](int pid) {
        for (const auto& p : listed(sampler, proc))
            if (p.pid == pid)
                return p.path;
        return u"(none)"_s;
    };
    ASSERT_EQ(pathOf(500), u"/usr/lib/firefox/firefox"_s);
    EXPECT_EQ(pathOf(500), u"/usr/lib/firefox/firefox"_s);

    // The stat line of 500 as another program, or as another process started later.
    QFile file(proc + u"/500/stat"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray line = file.readAll();
    auto statOf = [&](const char* name, const char* started) {
        return QByteArray(line).replace("Isolated Web Co", name).replace(" 80000 ", started);
    };
    const QString task = proc + u"/500"_s;
    auto link = [&](const QString& to) {
        QFile::remove(task + u"/exe"_s);
        if (!to.isEmpty()) {
            ASSERT_TRUE(QFile::link(to, task + u"/exe"_s));
        }
    };

    link(u"/usr/bin/python3.11"_s);
    write(task + u"/stat"_s, statOf("python3.11", " 80000 "));
    EXPECT_EQ(pathOf(500), u"/usr/bin/python3.11"_s);

    // 500 ended and a new process has its number: a new entry, read from its own files.
    const QString fresh = dir.filePath(u"fresh"_s);
    ASSERT_TRUE(QDir().mkpath(fresh));
    write(fresh + u"/stat"_s, statOf("vim.basic", " 99000 "));
    ASSERT_TRUE(QFile::link(u"/usr/bin/vim.basic"_s, fresh + u"/exe"_s));
    ASSERT_TRUE(QDir(task).removeRecursively());
    ASSERT_TRUE(QDir().rename(fresh, task));
    EXPECT_EQ(pathOf(500), u"/usr/bin/vim.basic"_s);

    // An exec to a program whose link cannot be read: its arguments name it.
    link({});
    write(task + u"/stat"_s, statOf("firefox", " 99000 "));
    write(task + u"/cmdline"_s, QByteArray("/usr/lib/firefox/firefox\0-contentproc\0", 39));
    EXPECT_EQ(pathOf(500), u"/usr/lib/firefox/firefox"_s);
}

// A program run from a memory file or another kernel object has no path: its task name
// stands for it, not the object's name.
TEST_F(ProcessTree, ALinkThatNamesNoFileGivesTheTaskName)
{
    const std::pair<QString, QString> cases[] = {
        {u"/memfd:sealed-91173221a7ea (deleted)"_s, u"bash"_s},
        {u"anon_inode:[memfd]"_s, u"bash"_s},
        {u"/usr/bin/bash (deleted)"_s, u"/usr/bin/bash"_s},
    };
    for (const auto& [link, path] : cases) {
        QFile::remove(proc + u"/402/exe"_s);
        ASSERT_TRUE(QFile::link(link, proc + u"/402/exe"_s));
        Processes::Sampler sampler;
        const QList<Processes::Process> list = listed(sampler, proc);
        const auto bash = std::ranges::find(list, 402, &Processes::Process::pid);
        ASSERT_NE(bash, list.end());
        EXPECT_EQ(bash->path, path) << link.toStdString();
    }
}

// The files a sampler holds open between readings are closed once their processes end, and
// all of them with the sampler.
TEST_F(ProcessTree, NoFileOutlivesItsProcess)
{
    const qsizetype before = openFiles();
    {
        Processes::Sampler sampler;
        EXPECT_EQ(listed(sampler, proc).size(), 7);
        const qsizetype reading = openFiles();
        ASSERT_TRUE(QDir(proc + u"/500"_s).removeRecursively());
        ASSERT_TRUE(QDir(proc + u"/501"_s).removeRecursively());
        EXPECT_EQ(listed(sampler, proc).size(), 5);
        EXPECT_EQ(openFiles(), reading - 2);
        // Another tree: the files of this one are closed.
        EXPECT_FALSE(listed(sampler, u"/proc"_s).isEmpty());
        EXPECT_EQ(listed(sampler, proc).size(), 5);
        EXPECT_EQ(openFiles(), reading - 2);
    }
    EXPECT_EQ(openFiles(), before);
}

namespace {

// The sampler over 200 processes of a tree of its own, as it keeps `kept` stat files.
void keepsTheFilesOfTheBusiest(int kept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString proc = dir.path();
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // 200 processes started 500 s after boot, with the user ticks given.
    const auto tree = [&](double uptime, const std::function<int(int pid)>& ticks) {
        write(proc + u"/uptime"_s, QByteArray::number(uptime, 'f', 2) + " 0.00\n");
        for (int pid = 1000; pid < 1200; ++pid) {
            const QString folder = proc + u'/' + QString::number(pid);
            ASSERT_TRUE(QDir().mkpath(folder));
            write(folder + u"/stat"_s,
                  QByteArray::number(pid) + " (job) S 1 1 1 0 -1 4194560 0 0 0 0 " +
                      QByteArray::number(ticks(pid)) + " 0 0 0 20 0 1 0 50000 1000 100 0\n");
        }
    };
    // The processes whose stat files this process holds open now.
    const auto keptFiles = [&] {
        QList<int> out;
        const QString prefix = QFileInfo(proc).canonicalFilePath() + u'/';
        for (const QFileInfo& fd :
             QDir(u"/proc/self/fd"_s)
                 .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (const QString target = fd.symLinkTarget(); target.startsWith(prefix))
                out.append(target.mid(prefix.size()).section(u'/', 0, 0).toInt());
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto range = [](int from, int to) {
        QList<int> out;
        for (int pid = from; pid < to; ++pid)
            out.append(pid);
        return out;
    };

    Processes::Sampler sampler;
    // The later the number, the more time it used since it started.
    tree(1000, [](int pid) { return pid; });
    EXPECT_EQ(listed(sampler, proc).size(), 200);
    EXPECT_EQ(keptFiles(), range(1200 - kept, 1200));

    // Two seconds later the early numbers are the busy ones.
    tree(1002, [](int pid) { return pid + (1200 - pid) * 5; });
    EXPECT_EQ(listed(sampler, proc).size(), 200);
    EXPECT_EQ(keptFiles(), range(1000, 1000 + kept));

    // All idle: the files kept stay the ones kept.
    tree(1004, [](int pid) { return pid + (1200 - pid) * 5; });
    EXPECT_EQ(listed(sampler, proc).size(), 200);
    EXPECT_EQ(keptFiles(), range(1000, 1000 + kept));
}

} // namespace

// More processes than the sampler keeps files for: between readings it holds the stat files
// of the busiest of the last reading, whichever they are by then, and no other; 64 of them
// under a limit of 2048 descriptors, 8 under a short one of 256.
TEST(Processes, KeepsTheFilesOfTheBusiestOnly)
{
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    for (const auto& [limit, kept] : {std::pair(2048, 64), std::pair(256, 8)}) {
        if (rlim_t(limit) > was.rlim_max)
            continue; // the hard limit is lower: this row cannot be had
        SCOPED_TRACE(limit);
        rlimit now = was;
        now.rlim_cur = rlim_t(limit);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &now), 0);
        keepsTheFilesOfTheBusiest(kept);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &was), 0);
    }
}

TEST(Processes, ThisMachine)
{
    Processes::Sampler sampler;
    for (int reading = 0; reading < 2; ++reading) {
        const QList<Processes::Process> all = listed(sampler);
        const auto self = std::find_if(all.begin(), all.end(), [](const Processes::Process& p) {
            return p.pid == int(QCoreApplication::applicationPid());
        });
        ASSERT_NE(self, all.end());
        EXPECT_EQ(self->path, QCoreApplication::applicationFilePath());
        EXPECT_GT(self->rss, 1u << 20);
        EXPECT_LT(self->rss, 16ull << 30);
        EXPECT_GE(self->cpu, 0);
        EXPECT_LE(self->cpu, 100.0 * sysconf(_SC_NPROCESSORS_CONF) + 1);

        QFile kthreadd(u"/proc/2/stat"_s);
        if (kthreadd.open(QIODevice::ReadOnly) && kthreadd.readAll().contains("(kthreadd)")) {
            for (const auto& p : all)
                EXPECT_NE(p.pid, 2);
        }
    }
    ASSERT_TRUE(Processes::list());
    EXPECT_FALSE(Processes::list()->isEmpty());
}

namespace {

// The last pid handed out in this process's pid namespace: the fifth field of /proc/loadavg.
quint64 lastPid()
{
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly)
               ? file.readAll().trimmed().split(' ').value(4).toULongLong()
               : 0;
}

// A shell that waits on its input; a busy one burns its processor until SIGUSR1 first.
class Child {
public:
    explicit Child(bool busy)
    {
        shell.start(u"sh"_s, {u"-c"_s, busy ? u"trap 'busy=' USR1; busy=1; "
                                              u"while [ -n \"$busy\" ]; do :; done; read x"_s
                                            : u"read x"_s});
        shell.waitForStarted();
        number = int(shell.processId());
    }
    ~Child() { end(); }
    int pid() const { return number; }
    void rest() { ::kill(number, SIGUSR1); }
    void end()
    {
        shell.kill();
        shell.waitForFinished();
    }

private:
    QProcess shell;
    int number = 0;
};

// The user and system time the kernel has charged to a process so far, in clock ticks: its own
// accounting, beside which a reading's share of a processor is judged; -1 when unreadable.
qint64 chargedTicks(int pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // After the name: the state is the first field, utime and stime the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// A reading of the real /proc, bracketed by the busy child's charged ticks just before and
// just after it.
struct Bracketed {
    QList<Processes::Process> processes;
    double uptime = 0;
    qint64 ticksBefore = 0, ticksAfter = 0;
};

Bracketed bracketed(Processes::Sampler& sampler, int pid)
{
    Bracketed out;
    out.ticksBefore = chargedTicks(pid);
    auto reading = sampler.reading();
    out.ticksAfter = chargedTicks(pid);
    if (!reading) {
        ADD_FAILURE() << reading.error().toStdString();
        return out;
    }
    out.processes = std::move(reading->processes);
    out.uptime = reading->uptime;
    return out;
}

// The share of a processor the child's own accounting allows between two readings, at least
// and at most: its ticks were taken at some moment within each bracket, and the readings'
// uptimes are given to 10 ms.
std::pair<double, double> chargedShare(const Bracketed& from, const Bracketed& to)
{
    const double hz = double(sysconf(_SC_CLK_TCK));
    const double seconds = to.uptime - from.uptime;
    const double least = double(to.ticksBefore - from.ticksAfter) / hz / (seconds + 0.02) * 100;
    const double most =
        double(to.ticksAfter - from.ticksBefore) / hz / std::max(seconds - 0.02, 0.01) * 100;
    return {std::max(0.0, least) - 0.5, most + 0.5};
}

const Processes::Process* find(const QList<Processes::Process>& reading, int pid)
{
    const auto it = std::ranges::find(reading, pid, &Processes::Process::pid);
    return it == reading.end() ? nullptr : &*it;
}

QList<int> pidsOf(const QList<Processes::Process>& reading)
{
    QList<int> out;
    for (const auto& p : reading)
        out.append(p.pid);
    return out;
}

// Readings of the real /proc while children start, burn, rest and end. With `alone` the test
// has a pid namespace to itself: nothing else hands out pids, so between two starts the
// readings must not list /proc, and each gives exactly the last one's processes, those ended
// left out, in the same order.
void readingsAcrossChildren(bool alone)
{
    const QString shell = QFileInfo(QStandardPaths::findExecutable(u"sh"_s)).canonicalFilePath();
    Processes::Sampler sampler;
    listed(sampler);

    // A child started between two readings is in the second.
    Child waiting(false);
    ASSERT_TRUE(find(listed(sampler), waiting.pid()));
    Child busy(true);
    const quint64 listedAfter = lastPid();
    Bracketed last = bracketed(sampler, busy.pid());
    ASSERT_TRUE(find(last.processes, busy.pid()));
    int unlisted = 0; // readings with no pid handed out since the last listing

    struct Step {
        const char* what;
        std::function<void()> before;
        bool busy; // whether the busy child burns until the reading
        bool waitingGone;
    } steps[] = {
        {"burning", {}, true, false},
        {"still burning", {}, true, false},
        {"the waiting child ended", [&] { waiting.end(); }, true, true},
        {"the busy child at rest",
         [&] {
             busy.rest();
             QThread::msleep(50);
             last = bracketed(sampler, busy.pid());
         },
         false, true},
        {"still at rest", {}, false, true},
    };
    for (const Step& step : steps) {
        if (step.before)
            step.before();
        // A busy child burns until it has been charged a third of a second since the last
        // reading, however long a loaded machine takes to give it that: the share it had is
        // then far from none, and a tick more or less changes it little.
        QDeadlineTimer burnt(60000);
        do
            QThread::msleep(300);
        while (step.busy && chargedTicks(busy.pid()) - last.ticksAfter < 33 && !burnt.hasExpired());
        const Bracketed now = bracketed(sampler, busy.pid());
        const bool sameLastPid = lastPid() == listedAfter;
        unlisted += sameLastPid;
        if (alone) {
            ASSERT_TRUE(sameLastPid) << step.what << ": a pid was handed out";
            QList<int> left = pidsOf(last.processes);
            if (step.waitingGone)
                left.removeAll(waiting.pid());
            EXPECT_EQ(pidsOf(now.processes), left) << step.what;
        }
        EXPECT_EQ(find(now.processes, waiting.pid()) == nullptr, step.waitingGone) << step.what;
        const Processes::Process* b = find(now.processes, busy.pid());
        ASSERT_TRUE(b) << step.what;
        EXPECT_EQ(b->path, shell) << step.what;
        EXPECT_GT(b->rss, 0u) << step.what;
        // The share the kernel charged it, whatever the load: one processor at most (ticks
        // and uptimes are counted in hundredths), next to nothing at rest.
        const auto [least, most] = chargedShare(last, now);
        EXPECT_GE(b->cpu, least) << step.what;
        EXPECT_LE(b->cpu, most) << step.what;
        EXPECT_LT(b->cpu, 110) << step.what;
        if (step.busy)
            EXPECT_GT(least, 0) << step.what;
        else
            EXPECT_LT(b->cpu, 10) << step.what;
        last = now;
    }
    if (!alone && unlisted == 0)
        std::cout << "[   NOTE   ] other programs started processes throughout\n";

    // A reading after those that did not list sees a new child again.
    Child later(false);
    const QList<Processes::Process> now = listed(sampler);
    EXPECT_TRUE(find(now, later.pid()));
    EXPECT_TRUE(find(now, busy.pid()));
    EXPECT_FALSE(find(now, waiting.pid()));
}

// Starts this test again alone under unshare(1) with `arguments`, `mode` telling it what to be;
// false when there is no unshare.
bool runInNamespace(const QStringList& arguments, const char* mode, QProcess& inner)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PELORIX_PIDS_TEST"_s, QString::fromLatin1(mode));
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    inner.start(u"unshare"_s,
                arguments +
                    QStringList{QCoreApplication::applicationFilePath(),
                                u"--gtest_filter="_s + QString::fromUtf8(test->test_suite_name()) +
                                    u'.' + QString::fromUtf8(test->name())});
    return inner.waitForStarted();
}

} // namespace

// Readings that need not list /proc again: in a pid namespace of the test's own (with its own
// /proc), where they are certain to be taken, and on this machine as it is.
TEST(Processes, ReadingsAsProcessesComeAndGo)
{
    if (qEnvironmentVariable("PELORIX_PIDS_TEST") == u"alone"_s)
        return readingsAcrossChildren(true);
    QProcess inner;
    if (runInNamespace({u"-rpf"_s, u"--mount-proc"_s}, "alone", inner)) {
        inner.waitForFinished(120000);
        const QByteArray output = inner.readAllStandardOutput();
        if (output.contains("[==========]")) {
            EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
            EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        } else {
            std::cout << "[   NOTE   ] no pid namespace here\n";
        }
    }
    readingsAcrossChildren(false);
}

// A proc tree of another pid namespace than the reader's (the host's /proc seen from a
// container): the last pid of loadavg counts the reader's pids, not the tree's, so every reading
// lists. The test runs in a pid namespace of its own with the machine's /proc, and the process
// it must see is started outside.
TEST(Processes, AnotherNamespacesTreeIsAlwaysListed)
{
    if (qEnvironmentVariable("PELORIX_PIDS_TEST") == u"host"_s) {
        Processes::Sampler sampler;
        listed(sampler);
        listed(sampler);
        std::cout << "listed" << std::endl;
        std::string pid;
        std::getline(std::cin, pid);
        EXPECT_TRUE(find(listed(sampler), std::stoi(pid))) << pid;
        return;
    }
    QProcess inner;
    if (!runInNamespace({u"-rpf"_s}, "host", inner))
        GTEST_SKIP() << "no unshare here";
    QByteArray output;
    while (!output.contains("listed\n") && inner.waitForReadyRead(20000))
        output += inner.readAllStandardOutput();
    if (!output.contains("listed\n")) {
        inner.waitForFinished();
        GTEST_SKIP() << "no pid namespace here: " << output.toStdString();
    }
    Child outside(false);
    inner.write(QByteArray::number(outside.pid()) + '\n');
    inner.waitForFinished(60000);
    output += inner.readAllStandardOutput();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
