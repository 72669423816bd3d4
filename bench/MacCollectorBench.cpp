#include "collectors/MacCollector.h"

#include <benchmark/benchmark.h>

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

} // namespace
