// "--limits" as a whole run over a home whose AI tools' logs have something else among them: a
// link to /dev/zero or to /proc/self/pagemap, a FIFO, a log of one 65 MiB line, or logs that
// are written on as they are read; or with an Antigravity hub whose answer never ends. Each run
// must end, and every reader's figures from the good logs must stand.
#include "LimitsTestSupport.h"
#include "limits/LineReader.h"
#include "support/HttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {

// What stands beside the good logs.
enum class Bad { devZero, pagemap, fifo, longLine };

const char* name(Bad bad)
{
    switch (bad) {
    case Bad::devZero: return "a link to /dev/zero";
    case Bad::pagemap: return "a link to /proc/self/pagemap";
    case Bad::fifo: return "a FIFO";
    case Bad::longLine: return "a log of one 65 MiB line";
    }
    return "";
}

// One 65 MiB line, its line feed, then `after`.
void writeLongLine(const QString& path, const QByteArray& after)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 65; ++i)
        ASSERT_EQ(f.write(block), block.size());
    ASSERT_EQ(f.write("\n" + after), after.size() + 1);
}

void place(Bad bad, const QString& path, const QByteArray& afterLongLine)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (bad) {
    case Bad::devZero:
        QFile::link(u"/dev/zero"_s, path);
        break;
    case Bad::pagemap:
        QFile::link(u"/proc/self/pagemap"_s, path);
        break;
    case Bad::fifo:
        makeFifo(path);
        break;
    case Bad::longLine:
        writeLongLine(path, afterLongLine);
        break;
    }
}

// A home with a good log of each tool; the bad one goes beside one of them.
struct Home {
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // When the tools wrote their reports.
    const QDateTime written = now.addSecs(-300);

    QString codexLog(const QString& name) const
    {
        return dir.path() + u"/.codex/sessions/"_s +
               written.toLocalTime().date().toString(u"yyyy/MM/dd/"_s) + name;
    }
    QString claudeLog(const QString& name) const
    {
        return dir.path() + u"/.claude/projects/-home-user-src-app/"_s + name;
    }
    QString antigravityLog(const QString& name) const
    {
        return dir.path() + u"/.gemini/antigravity/log/"_s + name;
    }
    // The Antigravity log of this hour, as the client names it.
    QString antigravityName(const char* tag) const
    {
        return u"cli-"_s + written.toLocalTime().toString(u"yyyyMMdd-HHmm"_s) + u'-' +
               QLatin1StringView(tag) + u".log"_s;
    }

    QByteArray codexReport(double used) const
    {
        const auto window = [&](double percent, int minutes, qint64 in) {
            return R"({"used_percent":)" + QByteArray::number(percent) + R"(,"window_minutes":)" +
                   QByteArray::number(minutes) + R"(,"resets_at":)" +
                   QByteArray::number(now.toSecsSinceEpoch() + in) + "}";
        };
        return R"({"timestamp":")" + written.toString(Qt::ISODateWithMs).toLatin1() +
               R"(","type":"event_msg","payload":{"type":"token_count","info":null,)"
               R"("rate_limits":{"limit_id":"codex","limit_name":null,"primary":)" +
               window(used, 300, 7200) + R"(,"secondary":)" + window(10, 10080, 259200) +
               R"(,"credits":null,"plan_type":"pro","rate_limit_reached_type":null}}})" + "\n";
    }
    QByteArray claudeRefusal(const char* type, qint64 in) const
    {
        return R"({"type":"assistant","isApiErrorMessage":true,"apiErrorParams":{"rate_limit_info":)"
               R"({"rateLimitType":")" +
               QByteArray(type) + R"(","resetsAt":)" +
               QByteArray::number(now.toSecsSinceEpoch() + in) + "}}}\n";
    }
    QByteArray antigravityHit(const char* resetsIn) const
    {
        return "E" + written.toLocalTime().toString(u"MMdd HH:mm:ss.zzz000"_s).toLatin1() +
               " 1234 client.go:88] request failed: RESOURCE_EXHAUSTED (code 429): Resets in " +
               resetsIn + ".\n";
    }
};

struct Outcome {
    bool ended = false;
    int status = -1;
    QStringList lines;
};

// The deadline only keeps a hanging run from holding the tests: a busy machine takes many
// times the usual while.
Outcome limitsRun(const QString& home)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELORIX_BINARY), {u"--limits"_s});
    Outcome run;
    run.ended = program.waitForFinished(180000);
    if (!run.ended) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.lines = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

// The window lines under the head line that starts with `name`.
QStringList windowsOf(const QStringList& lines, const QString& name)
{
    QStringList out;
    qsizetype i = 0;
    while (i < lines.size() && !lines[i].startsWith(name + u" ("_s))
        ++i;
    while (++i < lines.size() && lines[i].startsWith(u"  "_s))
        out.append(lines[i].trimmed());
    return out;
}

bool hasLine(const QStringList& lines, const QString& start, const QString& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
        return l.startsWith(start) && l.contains(part);
    });
}

// Appends to logs as they are read: at every read of one (inotify's IN_ACCESS) it writes its
// block, four times a reader's chunk, to it, so a reader that went on to the end would never get
// there. A log stops growing at `bound`, which a reader that stops where the log ended at its
// open never brings it to.
class GrowingLogs {
public:
    GrowingLogs(const QList<std::pair<QString, QByteArray>>& logs, qint64 bound)
        : bound(bound), watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const auto& [path, block] : logs) {
            const int wd =
                ::inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_ACCESS);
            const int fd =
                ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (wd >= 0 && fd >= 0)
                files.append({wd, fd, block.repeated(int(4 * lineChunkSize / block.size()) + 1)});
        }
        ready = watch >= 0 && files.size() == logs.size() && ::pipe2(stop, O_CLOEXEC) == 0;
        if (ready)
            writer = std::thread([this] { serve(); });
    }
    ~GrowingLogs()
    {
        if (writer.joinable()) {
            (void)!::write(stop[1], "x", 1);
            writer.join();
        }
        for (const File& f : files)
            ::close(f.fd);
        for (int fd : {watch, stop[0], stop[1]})
            if (fd >= 0)
                ::close(fd);
    }

    bool ready = false;
    // Bit i: the i-th log has reached the bound.
    std::atomic<unsigned> bounded = 0;
    std::atomic<int> appends = 0;

private:
    struct File {
        int wd;
        int fd;
        QByteArray more;
    };

    void serve()
    {
        for (;;) {
            pollfd watched[] = {{stop[0], POLLIN, 0}, {watch, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0 && errno != EINTR)
                return;
            if (watched[0].revents)
                return;
            alignas(inotify_event) char buffer[4096];
            for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    at += ssize_t(sizeof(inotify_event) + event->len);
                    for (qsizetype i = 0; i < files.size(); ++i) {
                        const File& f = files[i];
                        struct stat st {};
                        if (f.wd != event->wd || ::fstat(f.fd, &st) != 0)
                            continue;
                        if (st.st_size >= bound) {
                            bounded |= 1u << i;
                            continue;
                        }
                        if (::write(f.fd, f.more.constData(), size_t(f.more.size())) > 0)
                            ++appends;
                    }
                }
            }
        }
    }

    const qint64 bound;
    const int watch;
    int stop[2] = {-1, -1};
    QList<File> files;
    std::thread writer;
};

} // namespace

// Each log holds its tool's report at every 64 KiB, and goes on growing with other figures
// while the run reads it, from the first read on: none of them may show.
TEST(LimitsRun, LogsWrittenOnAsTheyAreReadEndWithTheFiguresOfThePartRead)
{
    Home home;
    const QByteArray filler = R"({"type":"response_item","payload":{"type":"message","text":")" +
                              QByteArray(500, 'w') + "\"}}\n";
    const QByteArray agFiller =
        "I" + home.written.toLocalTime().toString(u"MMdd HH:mm:ss.zzz000"_s).toLatin1() +
        " 1234 client.go:12] " + QByteArray(500, 'w') + "\n";
    const auto block = [](const QByteArray& report, const QByteArray& line) {
        return report + line.repeated(int(lineChunkSize / line.size()));
    };
    const QString codex = home.codexLog(u"rollout-growing.jsonl"_s);
    const QString claude = home.claudeLog(u"growing.jsonl"_s);
    const QString antigravity = home.antigravityLog(home.antigravityName("growing"));
    // 4 MiB each to begin with: the first reads are many reads long.
    for (const auto& [path, b] : {std::pair{codex, block(home.codexReport(42), filler)},
                                  {claude, block(home.claudeRefusal("five_hour", 7200), filler)},
                                  {antigravity, block(home.antigravityHit("2h"), agFiller)}})
        writeFile(path, b.repeated(int((4 << 20) / b.size())));
    const QList<std::pair<QString, QByteArray>> later{
        {codex, block(home.codexReport(77), filler)},
        {claude, block(home.claudeRefusal("seven_day", 259200), filler)},
        {antigravity, block(home.antigravityHit("50h"), agFiller)}};

    GrowingLogs growing(later, qint64(64) << 20);
    ASSERT_TRUE(growing.ready);
    const Outcome run = limitsRun(home.dir.path());
    ASSERT_TRUE(run.ended) << "still running after 180 s";
    for (qsizetype i = 0; i < later.size(); ++i)
        EXPECT_FALSE(growing.bounded & (1u << i))
            << later[i].first.toStdString() << " was read on to its bound";
    EXPECT_GT(growing.appends, 0) << "the logs were not read while the writer watched";
    EXPECT_EQ(run.status, 0);
    const std::string all = run.lines.join(u'\n').toStdString();
    const QStringList codexLines = windowsOf(run.lines, u"Codex"_s);
    EXPECT_TRUE(hasLine(codexLines, u"5 часов: 42%"_s, u"сброс через 1 ч"_s)) << all;
    EXPECT_TRUE(hasLine(codexLines, u"неделя: 10%"_s, u"сброс через 2 дн"_s)) << all;
    const QStringList claudeLines = windowsOf(run.lines, u"Claude"_s);
    EXPECT_TRUE(hasLine(claudeLines, u"5 часов: 100%"_s, u"лимит исчерпан"_s)) << all;
    EXPECT_FALSE(hasLine(claudeLines, u"неделя: 100%"_s, u"лимит исчерпан"_s)) << all;
    EXPECT_TRUE(hasLine(windowsOf(run.lines, u"Antigravity"_s), u"квота: 100%"_s,
                        u"сброс через 1 ч"_s))
        << all;
}

TEST(LimitsRun, LogsThatAreNoFilesToReadLeaveTheOtherFiguresStanding)
{
    enum class Tool { codex, claude, antigravity };
    const char* const tools[] = {"Codex", "Claude", "Antigravity"};
    for (const Tool tool : {Tool::codex, Tool::claude, Tool::antigravity}) {
        for (const Bad bad : {Bad::devZero, Bad::pagemap, Bad::fifo, Bad::longLine}) {
            Home home;
            writeFile(home.codexLog(u"rollout-good.jsonl"_s), home.codexReport(42));
            setModified(home.codexLog(u"rollout-good.jsonl"_s), home.now.addSecs(-60));
            writeFile(home.claudeLog(u"good.jsonl"_s), home.claudeRefusal("five_hour", 7200));
            writeFile(home.antigravityLog(home.antigravityName("good")),
                      home.antigravityHit("2h"));
            // After a long line, a report the good logs do not hold: it is read too.
            switch (tool) {
            case Tool::codex:
                place(bad, home.codexLog(u"rollout-bad.jsonl"_s), home.codexReport(55));
                break;
            case Tool::claude:
                place(bad, home.claudeLog(u"bad.jsonl"_s),
                      home.claudeRefusal("seven_day", 259200));
                break;
            case Tool::antigravity:
                place(bad, home.antigravityLog(home.antigravityName("bad")),
                      home.antigravityHit("50h"));
                break;
            }
            const std::string what = std::string(tools[int(tool)]) + " with " + name(bad);

            const Outcome run = limitsRun(home.dir.path());
            ASSERT_TRUE(run.ended) << what << ": still running after 180 s";
            EXPECT_EQ(run.status, 0) << what;
            const bool after = bad == Bad::longLine;
            const QStringList codex = windowsOf(run.lines, u"Codex"_s);
            const QStringList claude = windowsOf(run.lines, u"Claude"_s);
            const QStringList antigravity = windowsOf(run.lines, u"Antigravity"_s);
            const QString codexUsed = after && tool == Tool::codex ? u"55%"_s : u"42%"_s;
            EXPECT_TRUE(hasLine(codex, u"5 часов: "_s + codexUsed, u"сброс через 1 ч"_s))
                << what << "\n" << run.lines.join(u'\n').toStdString();
            EXPECT_TRUE(hasLine(codex, u"неделя: 10%"_s, u"сброс через 2 дн"_s)) << what;
            EXPECT_TRUE(hasLine(claude, u"5 часов: 100%"_s, u"лимит исчерпан"_s)) << what;
            EXPECT_EQ(hasLine(claude, u"неделя: 100%"_s, u"лимит исчерпан"_s),
                      after && tool == Tool::claude)
                << what;
            const QString quota =
                after && tool == Tool::antigravity ? u"сброс через 2 дн 1 ч"_s : u"сброс через 1 ч"_s;
            EXPECT_TRUE(hasLine(antigravity, u"квота: 100%"_s, quota))
                << what << "\n" << run.lines.join(u'\n').toStdString();
            // Nothing was put in place of what stood there.
            if (bad == Bad::fifo) {
                const QString path = tool == Tool::codex    ? home.codexLog(u"rollout-bad.jsonl"_s)
                                     : tool == Tool::claude ? home.claudeLog(u"bad.jsonl"_s)
                                                            : home.antigravityLog(home.antigravityName("bad"));
                EXPECT_FALSE(QFileInfo(path).isFile()) << what;
            }
        }
    }
}

namespace {

struct Measured {
    bool ended = false;
    int status = -1;
    qint64 peakKb = 0; // the largest resident set, from the kernel's own count
    qint64 ms = 0;
    QStringList lines;
};

// One "--limits" run with its peak memory and time.
Measured measuredLimitsRun(const QString& home)
{
    QByteArrayList variables;
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("HOME=") && !QByteArray(*e).startsWith("XDG_CONFIG_HOME="))
            variables.append(*e);
    variables << "HOME=" + home.toUtf8() << "XDG_CONFIG_HOME=" + home.toUtf8() + "/.config";
    std::vector<char*> envp;
    for (QByteArray& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const QByteArray program = PELORIX_BINARY, output = (home + u"/limits.txt"_s).toUtf8();
    char option[] = "--limits";
    char* argv[] = {const_cast<char*>(program.constData()), option, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    Measured run;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    // The deadline only keeps a hanging run from holding the tests.
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (clock.elapsed() > 180000) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.ms = clock.elapsed();
    run.ended = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    run.lines =
        QString::fromUtf8(readFile(QString::fromUtf8(output))).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

} // namespace

// A hub whose answer never ends costs its first MiB, not what it sends for the request's 4 s:
// the run ends, its figures from the logs, within 64 MB of the run without a hub.
TEST(LimitsRun, AHubWhoseAnswerNeverEndsCostsLittle)
{
    HttpServer endless;
    endless.answerEndlessly();
    const auto homeWith = [&](bool hub) {
        auto home = std::make_unique<Home>();
        writeFile(home->antigravityLog(home->antigravityName("good")), home->antigravityHit("2h"));
        if (hub)
            writeFile(home->dir.path() + u"/.gemini/antigravity/daemon/hub.json"_s,
                      QJsonDocument(QJsonObject{{"pid"_L1, QCoreApplication::applicationPid()},
                                                {"httpPort"_L1, endless.port()},
                                                {"csrfToken"_L1, u"token"_s}})
                          .toJson());
        return home;
    };
    const auto empty = homeWith(false), withHub = homeWith(true);
    const Measured without = measuredLimitsRun(empty->dir.path());
    const Measured with = measuredLimitsRun(withHub->dir.path());
    ASSERT_TRUE(without.ended && with.ended) << "still running after 180 s";
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(endless.requests().size(), 1);
    EXPECT_TRUE(hasLine(windowsOf(with.lines, u"Antigravity"_s), u"квота: 100%"_s,
                        u"сброс через 1 ч"_s))
        << with.lines.join(u'\n').toStdString();
    EXPECT_LT(with.peakKb - without.peakKb, 64 * 1024)
        << with.peakKb << " KB at the peak, " << without.peakKb << " KB without a hub";
    // Within the hub search's 5 s, however slowly the machine starts a run.
    EXPECT_LT(with.ms - without.ms, 5000);
}
