#include "collectors/MacCollector.h"
#include "collectors/ProcessRunner.h"

#include <benchmark/benchmark.h>

#include <thread>

#include <sys/resource.h>

namespace {

// A process list shaped like a busy laptop's: bundles with helpers, system daemons, tools.
QString processList(int lines)
{
    const QStringList paths = {
        QStringLiteral("/Applications/Safari.app/Contents/MacOS/Safari"),
        QStringLiteral("/Applications/Google Chrome.app/Contents/Frameworks/Google Chrome "
                       "Framework.framework/Helpers/Google Chrome Helper (Renderer).app/Contents/"
                       "MacOS/Google Chrome Helper (Renderer)"),
        QStringLiteral("/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder"),
        QStringLiteral("/usr/libexec/trustd"),
        QStringLiteral("/usr/sbin/distnoted"),
        QStringLiteral("/usr/bin/ssh"),
        QStringLiteral("/Users/owner/.local/bin/claude"),
        QStringLiteral("/opt/homebrew/bin/node"),
    };
    QString out;
    for (int i = 0; i < lines; ++i)
        out += QStringLiteral("%1 %2,%3 %4%5\n")
                   .arg(1000 + i * 37 % 90000, 6)
                   .arg(i % 40, 3)
                   .arg(i % 10)
                   .arg(paths[i % paths.size()])
                   .arg(i % 5 == 0 ? QString() : QString::number(i % 50));
    return out;
}

void BM_ParseProcessList(benchmark::State& state)
{
    const QString list = processList(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(MacCollector::parseProcessList(list, 40));
}
BENCHMARK(BM_ParseProcessList);

void BM_Snapshot40(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MacCollector::snapshot(40));
}
BENCHMARK(BM_Snapshot40)->Unit(benchmark::kMillisecond);

// CPU seconds of this process so far, with every child it has waited for.
double cpuSeconds()
{
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

// The time shown is CPU time, the children's included: what a sample costs the machine.
template <typename Work>
void cpuTimed(benchmark::State& state, Work work)
{
    for (auto _ : state) {
        const double before = cpuSeconds();
        work();
        state.SetIterationTime(cpuSeconds() - before);
    }
}

void BM_Snapshot40Cpu(benchmark::State& state)
{
    cpuTimed(state, [] { benchmark::DoNotOptimize(MacCollector::snapshot(40)); });
}
BENCHMARK(BM_Snapshot40Cpu)->UseManualTime()->Unit(benchmark::kMillisecond);

// As above with a pid handed out before each sample (a thread started and joined, outside the
// time), so that each lists /proc: a machine where programs keep starting processes.
void BM_Snapshot40ListingCpu(benchmark::State& state)
{
    for (auto _ : state) {
        std::thread([] {}).join();
        const double before = cpuSeconds();
        benchmark::DoNotOptimize(MacCollector::snapshot(40));
        state.SetIterationTime(cpuSeconds() - before);
    }
}
BENCHMARK(BM_Snapshot40ListingCpu)->UseManualTime()->Unit(benchmark::kMillisecond);

// The process list as ps gives it, for comparison with the list apps() reads.
void BM_PsProcessListCpu(benchmark::State& state)
{
    cpuTimed(state, [] {
        const auto out = runProcess(QStringLiteral("/bin/ps"),
                                    {QStringLiteral("-axo"), QStringLiteral("rss=,pcpu=,comm=")}, 10);
        benchmark::DoNotOptimize(MacCollector::parseProcessList(out.value_or(QString()), 40));
    });
}
BENCHMARK(BM_PsProcessListCpu)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AppsCpu(benchmark::State& state)
{
    cpuTimed(state, [] { benchmark::DoNotOptimize(MacCollector::apps(40)); });
}
BENCHMARK(BM_AppsCpu)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
