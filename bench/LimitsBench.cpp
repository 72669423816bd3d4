// The AI-limit readers over large synthetic logs: the Claude project scan (first and repeated)
// and the Codex tail read.
#include "limits/ClaudeUsage.h"
#include "limits/CodexLimits.h"
#include "limits/LineReader.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

#include <fcntl.h>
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

QByteArray refusalLine(qint64 resetsAt)
{
    return R"({"type":"assistant","isApiErrorMessage":true,"apiErrorParams":{"rate_limit_info":)"
           R"({"rateLimitType":"five_hour","resetsAt":)" +
           QByteArray::number(resetsAt) + "}}}\n";
}

void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// About 200 MB in 300 files of 40 projects.
struct ClaudeTree {
    QTemporaryDir dir;
    qint64 bytes = 0;

    ClaudeTree()
    {
        std::mt19937 rng(7);
        const qint64 resets = QDateTime::currentSecsSinceEpoch() + 3600;
        for (int f = 0; f < 300; ++f) {
            QByteArray content;
            content.reserve(700 * 1024);
            int n = 0;
            while (content.size() < 660 * 1024 + int(rng() % 40000))
                content += (++n % 500 == 0) ? refusalLine(resets + n)
                                            : chatLine(rng, 200 + int(rng() % 3000));
            write(dir.path() + u"/projects/-home-user-p%1/%2.jsonl"_s.arg(f % 40).arg(f), content);
            bytes += content.size();
        }
    }
    QString root() const { return dir.path() + u"/projects"_s; }
    QString cache() const { return dir.path() + u"/cache.json"_s; }
};


void BM_ClaudeFirstScan(benchmark::State& state)
{
    ClaudeTree tree;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(tree.cache());
        ClaudeUsage reader(tree.root(), tree.cache(), tree.dir.path() + u"/none.json"_s);
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.read(QDateTime::currentDateTimeUtc()));
    }
    state.SetBytesProcessed(state.iterations() * tree.bytes);
    state.counters["MB"] = double(tree.bytes) / 1e6;
}
// Wall time: the logs are read on several threads.
BENCHMARK(BM_ClaudeFirstScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Takes every file below `root` out of the page cache, so the next read comes from the disk.
void dropPages(const QString& root)
{
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            qFatal("cannot open %s", qPrintable(it.filePath()));
        // Written pages must reach the disk before the cache lets them go.
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// One tree for both cold scans, so they read the same bytes.
ClaudeTree& coldTree()
{
    static ClaudeTree tree;
    return tree;
}

void reportBytes(benchmark::State& state, qint64 bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["MB"] =
        benchmark::Counter(double(state.iterations() * bytes) / 1e6, benchmark::Counter::kIsRate);
}

// The first scan with nothing of the logs in memory, as after a reboot.
void BM_ClaudeColdFirstScan(benchmark::State& state)
{
    ClaudeTree& tree = coldTree();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(tree.cache());
        dropPages(tree.root());
        ClaudeUsage reader(tree.root(), tree.cache(), tree.dir.path() + u"/none.json"_s);
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.read(QDateTime::currentDateTimeUtc()));
    }
    reportBytes(state, tree.bytes);
}
BENCHMARK(BM_ClaudeColdFirstScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same files read one after another, each line through the refusal parser: the measure
// the first scan is held to.
void BM_ClaudeColdOneFileAtATime(benchmark::State& state)
{
    ClaudeTree& tree = coldTree();
    for (auto _ : state) {
        state.PauseTiming();
        dropPages(tree.root());
        state.ResumeTiming();
        qint64 found = 0;
        QDirIterator it(tree.root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            readLines(it.next(), 0, lineChunkSize, [&](QByteArrayView line) {
                found += ClaudeUsage::parse(line).has_value();
            });
        benchmark::DoNotOptimize(found);
    }
    reportBytes(state, tree.bytes);
}
BENCHMARK(BM_ClaudeColdOneFileAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ClaudeUnchangedScan(benchmark::State& state)
{
    ClaudeTree tree;
    ClaudeUsage reader(tree.root(), tree.cache(), tree.dir.path() + u"/none.json"_s);
    reader.read(QDateTime::currentDateTimeUtc());
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read(QDateTime::currentDateTimeUtc()));
    // Only listing and file dates: every complete line was read by the first scan.
    state.counters["MB"] = double(tree.bytes) / 1e6;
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
