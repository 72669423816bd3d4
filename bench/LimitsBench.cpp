// The AI-limit readers over large synthetic logs: the Claude project scan (first and repeated,
// in this process and as a whole "--limits" run beside a plain read of the same files) and the
// Codex tail read.
#include "limits/ClaudeUsage.h"
#include "limits/CodexLimits.h"
#include "limits/LineReader.h"

#include "ProcessRun.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One assistant log line of about `size` bytes.
QByteArray chatLine(std::mt19937& rng, int size)
{
    static const QByteArray words[] = {"the ", "build ", "fails ",    "because ",
                                       "of ",  "a ",     "missing ",  "header ",
                                       "in ",  "src/",   "main.cpp ", "\\n"};
    QByteArray text;
    while (text.size() < size) {
        text += words[rng() % std::size(words)];
    }
    return R"({"parentUuid":"3f1c2a9e-8d7b-4c1e-9a2f-0b6d5e4c3a21","isSidechain":false,)"
           R"("userType":"external","cwd":"/home/user/project","sessionId":"a1b2c3d4",)"
           R"("type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":")" +
           text + R"("}]},"timestamp":"2025-06-10T11:00:00.000Z"})" + "\n";
}

// Text fragments ready to go inside a JSON string, '|' between them: prose (some of it Russian),
// and tool output (code, build and test lines).
const QList<QByteArray> prose =
    QByteArray("The |build |fails |because |the header |is missing. |I'll |check |the tests |"
               "first, |then |fix |it. |Let me |read |`src/main.cpp` |and |run |again. |Готово: |"
               "сборка |проходит, |тесты |зелёные. |\\n\\n|- |**|Note: |\\\"quoted\\\" |(|) ")
        .split('|');
const QList<QByteArray> code =
    QByteArray(
        "     1\\t#include <QString>\\n|    12\\t    return out;\\n|  }\\n|"
        "    for (const auto& line : lines) {\\n|        if (!line.isEmpty())\\n|"
        "            out.append(line.trimmed());\\n|src/core/Text.cpp:42: warning: unused\\n|"
        "[ 37%] Building CXX object core/CMakeFiles/core.dir/Text.cpp.o\\n|"
        "-rw-r--r-- 1 user user  4096 Jun 10 11:00 CMakeLists.txt\\n|"
        "    const QJsonObject o = doc.object();\\n|// Reads the whole file at once.\\n|"
        "\\tstatic constexpr int limit = 64;\\n|    EXPECT_EQ(r.lines, want) << chunk;\\n|"
        "diff --git a/core/Text.cpp b/core/Text.cpp\\n|+    if (size < 0) return {};\\n|"
        "-    if (size <= 0) return {};\\n|All 214 tests passed (3.1 s)\\n")
        .split('|');

void fill(QByteArray& out, std::mt19937& rng, const QList<QByteArray>& pool, qsizetype bytes)
{
    const qsizetype end = out.size() + bytes;
    while (out.size() < end)
        out += pool[qsizetype(rng() % quint32(pool.size()))];
}

QByteArray hex(std::mt19937& rng, int digits)
{
    static const char alphabet[] = "0123456789abcdef";
    QByteArray out(digits, '0');
    for (char& c : out)
        c = alphabet[rng() % 16];
    return out;
}

QByteArray uuid(std::mt19937& rng)
{
    return hex(rng, 8) + '-' + hex(rng, 4) + '-' + hex(rng, 4) + '-' + hex(rng, 4) + '-' +
           hex(rng, 12);
}

// Sizes of tool output: mostly a few hundred bytes to a few KB, now and then a whole file.
qsizetype toolOutputSize(std::mt19937& rng)
{
    if (rng() % 16 == 0)
        return 20000 + qsizetype(rng() % 100000);
    return qsizetype(std::lognormal_distribution<double>(7.3, 1.0)(rng));
}

// One Claude Code session log of about `size` bytes, lines as the tool writes them: a summary,
// user prompts, assistant replies and tool calls with their "usage", tool results echoed in
// "toolUseResult", and when `refusal` is set a rate-limit refusal near the end.
QByteArray sessionLog(std::mt19937& rng, qsizetype size, const QByteArray& project,
                      std::optional<qint64> refusal)
{
    const QByteArray session = uuid(rng);
    const QByteArray head =
        R"(","isSidechain":false,"userType":"external","cwd":"/home/user/src/)" + project +
        R"(","sessionId":")" + session + R"(","version":"1.0.83","gitBranch":"main",)";
    QByteArray out;
    out.reserve(size + 200000);
    out +=
        R"({"type":"summary","summary":"Fix the failing build after the header move","leafUuid":")" +
        uuid(rng) + "\"}\n";
    QByteArray parent = uuid(rng);
    qint64 ms = 1750000000000 + qint64(rng() % 1000000000);
    const auto tail = [&](QByteArray& line) {
        const QByteArray self = uuid(rng);
        ms += 500 + rng() % 20000;
        line += R"(,"uuid":")" + self + R"(","timestamp":")" +
                QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1() +
                "\"}\n";
        parent = self;
        out += line;
    };
    const auto usage = [&] {
        return R"("usage":{"input_tokens":)" + QByteArray::number(rng() % 20) +
               R"(,"cache_creation_input_tokens":)" + QByteArray::number(rng() % 30000) +
               R"(,"cache_read_input_tokens":)" + QByteArray::number(rng() % 150000) +
               R"(,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":)" +
               QByteArray::number(rng() % 30000) + R"(},"output_tokens":)" +
               QByteArray::number(rng() % 4000) + R"(,"service_tier":"standard"})";
    };
    const auto assistant = [&](const QByteArray& content) {
        QByteArray line =
            R"({"parentUuid":")" + parent + head + R"("message":{"id":"msg_01)" + hex(rng, 22) +
            R"(","type":"message","role":"assistant","model":"claude-opus-4-1-20250805","content":[)" +
            content + R"(],"stop_reason":null,"stop_sequence":null,)" + usage() +
            R"(},"requestId":"req_011C)" + hex(rng, 20) + R"(","type":"assistant")";
        tail(line);
    };
    while (out.size() < size) {
        // A prompt, then a few rounds of tool calls and results, then the answer.
        QByteArray line = R"({"parentUuid":")" + parent + head +
                          R"("type":"user","message":{"role":"user","content":")";
        fill(line, rng, prose, 40 + rng() % 600);
        line += "\"}";
        tail(line);
        for (int round = int(rng() % 6); round >= 0 && out.size() < size; --round) {
            const QByteArray tool = "toolu_01" + hex(rng, 22);
            QByteArray call =
                R"({"type":"tool_use","id":")" + tool +
                R"(","name":"Bash","input":{"command":"cmake --build build -j 4 2>&1 | tail -40","description":")";
            fill(call, rng, prose, 20 + rng() % 200);
            assistant(call + "\"}}");
            QByteArray output;
            fill(output, rng, code, toolOutputSize(rng));
            QByteArray result =
                R"({"parentUuid":")" + parent + head +
                R"("type":"user","message":{"role":"user","content":[{"tool_use_id":")" + tool +
                R"(","type":"tool_result","content":")" + output +
                R"(","is_error":false}]},"toolUseResult":{"stdout":")" + output +
                R"(","stderr":"","interrupted":false,"isImage":false})";
            tail(result);
        }
        QByteArray text = R"({"type":"text","text":")";
        fill(text, rng, prose, 100 + rng() % 2500);
        assistant(text + "\"}");
        if (refusal && out.size() > size * 3 / 4) {
            QByteArray line =
                R"({"parentUuid":")" + parent + head + R"("type":"assistant","message":{"id":")" +
                uuid(rng) +
                R"(","model":"<synthetic>","role":"assistant","type":"message","content":[{"type":"text","text":"5-hour limit reached"}],)" +
                usage() +
                R"(},"isApiErrorMessage":true,"apiErrorParams":{"rate_limit_info":{"rateLimitType":"five_hour","resetsAt":)" +
                QByteArray::number(*refusal) + "}}";
            tail(line);
            refusal.reset();
        }
    }
    return out;
}

void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// What reading alone costs: each log read() whole into one reused 1 MiB buffer, one after
// another on one thread. Returns the CPU time of this thread.
double plainRead(const QStringList& paths)
{
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    std::vector<char> buffer(1 << 20);
    size_t total = 0;
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            qFatal("cannot open %s", qPrintable(path));
        ssize_t got;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += size_t(got);
        ::close(fd);
    }
    benchmark::DoNotOptimize(total);
    getrusage(RUSAGE_THREAD, &after);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(after.ru_utime) + s(after.ru_stime) - s(before.ru_utime) - s(before.ru_stime);
}

// A home folder holding about 200 MB of Claude Code logs in 294 sessions of 24 projects, sizes
// spread as real ones are (most a few hundred KB, a few over 8 MiB); a few of them hold a
// refusal.
struct ClaudeHome {
    QTemporaryDir home;
    qint64 bytes = 0;
    QStringList paths;

    ClaudeHome()
    {
        constexpr int files = 294;
        constexpr double total = 200e6;
        std::mt19937 rng(7);
        std::lognormal_distribution<double> spread(0.0, 1.3);
        QList<double> weights;
        for (int f = 0; f < files; ++f)
            weights.append(spread(rng));
        double left = std::accumulate(weights.begin(), weights.end(), 0.0);
        const qint64 resets = QDateTime::currentSecsSinceEpoch() + 3600;
        for (int f = 0; f < files; ++f) {
            // Each log ends on a whole turn, past its share: the next ones make up for it.
            const double share = weights[f] / left * (total - double(bytes));
            left -= weights[f];
            const QByteArray project = "app-" + QByteArray::number(f % 24);
            const QByteArray log =
                sessionLog(rng, qsizetype(std::max(share, 1.0)), project,
                           f % 40 == 7 ? std::optional(resets + f) : std::nullopt);
            paths.append(root() + u"/-home-user-src-"_s + QString::fromLatin1(project) + u'/' +
                         QString::fromLatin1(uuid(rng)) + u".jsonl"_s);
            write(paths.last(), log);
            bytes += log.size();
        }
        // What a run then finds in the page cache is what reading brought in (not writing in
        // one go, as here), whichever benchmarks ran before.
        evict();
    }
    QString root() const { return home.path() + u"/.claude/projects"_s; }
    QString cache() const { return home.path() + u"/cache.json"_s; }
    QString status() const { return home.path() + u"/none.json"_s; }

    static ClaudeHome& shared()
    {
        static ClaudeHome corpus;
        return corpus;
    }

    // Takes every log out of the page cache, so the next read comes from the disk.
    void evict() const
    {
        for (const QString& path : paths) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                qFatal("cannot open %s", qPrintable(path));
            // Written pages must reach the disk before the cache lets them go.
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
};

// The read-ahead of the block device holding `path`, in KiB, which sets how far a cold read is
// served ahead of its reader: -1 where no block device is behind it (tmpfs, overlay). The corpus
// lies where TMPDIR points, so a run there says which disk its cold figures are of.
double readAheadKiB(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || major(st.st_dev) == 0)
        return -1;
    const QString device = u"/sys/dev/block/%1:%2/"_s.arg(major(st.st_dev)).arg(minor(st.st_dev));
    // A partition's queue is its disk's.
    for (const QString& queue : {device, device + u"../"_s}) {
        QFile f(queue + u"queue/read_ahead_kb"_s);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed().toDouble();
    }
    return -1;
}

void reportBytes(benchmark::State& state, qint64 bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["MB"] =
        benchmark::Counter(double(state.iterations() * bytes) / 1e6, benchmark::Counter::kIsRate);
}

// In this process, the logs in the page cache.
void BM_ClaudeFirstScan(benchmark::State& state)
{
    const ClaudeHome& corpus = ClaudeHome::shared();
    plainRead(corpus.paths);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(corpus.cache());
        ClaudeUsage reader(corpus.root(), corpus.cache(), corpus.status());
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.read(QDateTime::currentDateTimeUtc()));
    }
    reportBytes(state, corpus.bytes);
}
// Wall time: the logs are read on several threads.
BENCHMARK(BM_ClaudeFirstScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The first scan with nothing of the logs in memory, as after a reboot.
void BM_ClaudeColdFirstScan(benchmark::State& state)
{
    const ClaudeHome& corpus = ClaudeHome::shared();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(corpus.cache());
        corpus.evict();
        ClaudeUsage reader(corpus.root(), corpus.cache(), corpus.status());
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.read(QDateTime::currentDateTimeUtc()));
    }
    reportBytes(state, corpus.bytes);
}
BENCHMARK(BM_ClaudeColdFirstScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same files read one after another, each line through the refusal parser.
void BM_ClaudeColdOneFileAtATime(benchmark::State& state)
{
    const ClaudeHome& corpus = ClaudeHome::shared();
    for (auto _ : state) {
        state.PauseTiming();
        corpus.evict();
        state.ResumeTiming();
        qint64 found = 0;
        for (const QString& path : corpus.paths)
            readLines(path, 0, lineChunkSize,
                      [&](QByteArrayView line) { found += ClaudeUsage::parse(line).has_value(); });
        benchmark::DoNotOptimize(found);
    }
    reportBytes(state, corpus.bytes);
}
BENCHMARK(BM_ClaudeColdOneFileAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The environment of a "--limits" run over `home`.
QStringList limitsEnv(const QString& home)
{
    return QStringList{u"HOME="_s + home, u"XDG_CONFIG_HOME="_s + home + u"/.config"_s,
                       u"XDG_CACHE_HOME="_s + home + u"/.cache"_s};
}

// One iteration of a first-scan benchmark: "--limits" over the corpus, "--limits" over an empty
// home, and the peer, in an order that moves on by one with each `turn`. With `cold`, the logs
// leave the page cache before the scan and before the peer. Nothing when a run failed.
struct ScanRound {
    ProcessTimes full, bare, peer;
};
std::optional<ScanRound> scanRound(const ClaudeHome& corpus, const QString& empty, bool cold,
                                   int turn,
                                   const std::function<std::optional<ProcessTimes>()>& peer)
{
    std::optional<ProcessTimes> full, bare, other;
    for (int step = 0; step < 3; ++step) {
        switch ((step + turn) % 3) {
        case 0:
            if (cold)
                corpus.evict();
            full = timeProcess(programPath(), {u"--limits"_s}, limitsEnv(corpus.home.path()));
            break;
        case 1:
            bare = timeProcess(programPath(), {u"--limits"_s}, limitsEnv(empty));
            break;
        default:
            if (cold)
                corpus.evict();
            other = peer();
        }
    }
    if (!full || !bare || !other)
        return std::nullopt;
    return ScanRound{*full, *bare, *other};
}

// The first scan as the user meets it: a fresh "--limits" process over the 200 MB of logs,
// less the same process over an empty home, beside the plain read of the same files; the three
// runs take turns in every iteration. Argument 1: every log is out of the page cache before the
// scan and before the plain read. Counters are medians; the time is the scan's share.
void BM_LimitsProcessFirstScan(benchmark::State& state)
{
    const bool cold = state.range(0) == 1;
    const ClaudeHome& corpus = ClaudeHome::shared();
    QTemporaryDir empty;
    if (!cold)
        plainRead(corpus.paths);
    QList<double> scan, scanCpu, base, baseCpu, plain, plainCpu, ratio;
    int turn = 0;
    for (auto _ : state) {
        const auto round = scanRound(corpus, empty.path(), cold, turn++, [&] {
            QElapsedTimer clock;
            clock.start();
            const double cpu = plainRead(corpus.paths);
            return std::optional(ProcessTimes{double(clock.nsecsElapsed()) / 1e9, cpu});
        });
        if (!round) {
            state.SkipWithError("the program failed");
            return;
        }
        const auto& [full, bare, peer] = *round;
        scan.append(full.wall - bare.wall);
        scanCpu.append(full.cpu - bare.cpu);
        base.append(bare.wall);
        baseCpu.append(bare.cpu);
        plain.append(peer.wall);
        plainCpu.append(peer.cpu);
        ratio.append((full.wall - bare.wall) / peer.wall);
        state.SetIterationTime(full.wall - bare.wall);
    }
    state.counters["scan_ms"] = median(scan) * 1e3;
    state.counters["scan_cpu_ms"] = median(scanCpu) * 1e3;
    state.counters["plain_ms"] = median(plain) * 1e3;
    state.counters["plain_cpu_ms"] = median(plainCpu) * 1e3;
    state.counters["scan_per_plain"] = median(ratio);
    state.counters["empty_home_ms"] = median(base) * 1e3;
    state.counters["empty_home_cpu_ms"] = median(baseCpu) * 1e3;
    state.counters["MB"] = double(corpus.bytes) / 1e6;
}
BENCHMARK(BM_LimitsProcessFirstScan)
    ->ArgName("cold")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

void BM_ClaudeUnchangedScan(benchmark::State& state)
{
    const ClaudeHome& corpus = ClaudeHome::shared();
    ClaudeUsage reader(corpus.root(), corpus.cache(), corpus.status());
    reader.read(QDateTime::currentDateTimeUtc());
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read(QDateTime::currentDateTimeUtc()));
    // Only listing and file dates: every complete line was read by the first scan.
    state.counters["MB"] = double(corpus.bytes) / 1e6;
}
BENCHMARK(BM_ClaudeUnchangedScan)->Unit(benchmark::kMillisecond)->Iterations(20);

// Six logs of 20 MiB in today's folder, the newest report 3 MiB before each end, so both
// tail passes run.
struct CodexTree {
    QTemporaryDir dir;

    CodexTree()
    {
        std::mt19937 rng(11);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray report =
            R"({"timestamp":")" + now.toString(Qt::ISODateWithMs).toLatin1() +
            R"(","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":)"
            R"({"used_percent":42.5,"window_minutes":300,"resets_at":)" +
            QByteArray::number(now.toSecsSinceEpoch() + 7200) + R"(},"plan_type":"pro"}}})" + "\n";
        const qsizetype size = 20 * 1024 * 1024;
        for (int f = 0; f < 6; ++f) {
            QByteArray content;
            content.reserve(size + 4096);
            while (content.size() < size - 3 * 1024 * 1024)
                content += chatLine(rng, 100 + int(rng() % 2000));
            content += report;
            while (content.size() < size)
                content += chatLine(rng, 100 + int(rng() % 2000));
            write(dir.path() + now.toLocalTime().date().toString(u"/yyyy/MM/dd/"_s) +
                      u"rollout-%1.jsonl"_s.arg(f),
                  content);
        }
    }
};

void BM_CodexFirstRead(benchmark::State& state)
{
    CodexTree tree;
    for (auto _ : state) {
        CodexLimits reader(tree.dir.path());
        benchmark::DoNotOptimize(reader.read(QDateTime::currentDateTimeUtc()));
    }
    // Each file is read over its last 1 MiB and then its last 8 MiB.
    state.SetBytesProcessed(state.iterations() * 6 * 9 * 1024 * 1024);
}
BENCHMARK(BM_CodexFirstRead)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CodexUnchangedRead(benchmark::State& state)
{
    CodexTree tree;
    CodexLimits reader(tree.dir.path());
    reader.read(QDateTime::currentDateTimeUtc());
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read(QDateTime::currentDateTimeUtc()));
}
BENCHMARK(BM_CodexUnchangedRead)->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace

// The first scan beside a peer reading the same files, all as whole processes taking turns in
// every iteration: "--limits" over the 200 MB of logs and over an empty home (for the scan's
// share), then the peer. Counters are medians, named after the peer; scan_per_PEER is the scan's
// share over the peer's wall, also with its least and greatest, run_per_PEER the whole run's.
// The time is the scan's share.
namespace {

void scanBeside(benchmark::State& state, const std::string& name,
                const std::function<std::optional<ProcessTimes>(const ClaudeHome&)>& peer)
{
    const bool cold = state.range(0) == 1;
    const ClaudeHome& corpus = ClaudeHome::shared();
    QTemporaryDir empty;
    if (!cold)
        plainRead(corpus.paths);
    QList<double> scan, scanCpu, run, peerWall, peerCpu, scanRatio, runRatio;
    int turn = 0;
    for (auto _ : state) {
        const auto round =
            scanRound(corpus, empty.path(), cold, turn++, [&] { return peer(corpus); });
        if (!round) {
            state.SkipWithError("a run failed");
            return;
        }
        const auto& [full, bare, other] = *round;
        scan.append(full.wall - bare.wall);
        scanCpu.append(full.cpu - bare.cpu);
        run.append(full.wall);
        peerWall.append(other.wall);
        peerCpu.append(other.cpu);
        scanRatio.append((full.wall - bare.wall) / other.wall);
        runRatio.append(full.wall / other.wall);
        state.SetIterationTime(full.wall - bare.wall);
    }
    state.counters["scan_ms"] = median(scan) * 1e3;
    state.counters["scan_cpu_ms"] = median(scanCpu) * 1e3;
    state.counters["run_ms"] = median(run) * 1e3;
    state.counters[name + "_ms"] = median(peerWall) * 1e3;
    state.counters[name + "_cpu_ms"] = median(peerCpu) * 1e3;
    state.counters["scan_per_" + name] = median(scanRatio);
    state.counters["scan_per_" + name + "_min"] = *std::ranges::min_element(scanRatio);
    state.counters["scan_per_" + name + "_max"] = *std::ranges::max_element(scanRatio);
    state.counters["run_per_" + name] = median(runRatio);
    state.counters["MB"] = double(corpus.bytes) / 1e6;
    state.counters["read_ahead_kb"] = readAheadKiB(corpus.root());
}

} // namespace

// The first scan beside its floor, a plain four-thread loop of 64 KiB preads over the same
// files. Argument 1: every log is out of the page cache before the scan and before the floor.
void BM_LimitsScanBesideReadFloor(benchmark::State& state)
{
    scanBeside(state, "floor", [](const ClaudeHome& corpus) {
        return timeProcess(QStringLiteral(READ_FLOOR_BINARY), {corpus.root()}, {});
    });
}
BENCHMARK(BM_LimitsScanBesideReadFloor)
    ->ArgName("cold")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);

// The first scan beside ripgrep counting the refusal marker's lines in the same files, on its
// own defaults as a user would run it (a thread a core, up to 12). Argument 1: cold, as above.
// Skipped where ripgrep is not installed.
void BM_LimitsScanBesideRipgrep(benchmark::State& state)
{
    const QString rg = QStandardPaths::findExecutable(u"rg"_s);
    if (rg.isEmpty()) {
        state.SkipWithError("ripgrep (rg) is not installed");
        return;
    }
    scanBeside(state, "rg", [&rg](const ClaudeHome& corpus) {
        return timeProcess(rg,
                           {u"--count"_s, u"--fixed-strings"_s, u"--no-ignore"_s,
                            u"\"rate_limit_info\""_s, corpus.root()},
                           {});
    });
}
BENCHMARK(BM_LimitsScanBesideRipgrep)
    ->ArgName("cold")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);
