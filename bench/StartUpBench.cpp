// The start of a report: the whole "--json" or "--limits" process over an empty home, where the
// readings themselves cost almost nothing. Counters are medians.
#include "ProcessRun.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

static void BM_ReportProcessEmptyHome(benchmark::State& state)
{
    const QString mode = state.range(0) == 0 ? u"--json"_s : u"--limits"_s;
    QTemporaryDir home;
    const QStringList env{u"HOME="_s + home.path(),
                          u"XDG_CONFIG_HOME="_s + home.filePath(u".config"_s),
                          u"XDG_CACHE_HOME="_s + home.filePath(u".cache"_s)};
    timedRuns(state, [&] { return timeProcess(programPath(), {mode}, env); });
    state.SetLabel(mode.toStdString());
}
BENCHMARK(BM_ReportProcessEmptyHome)
    ->ArgName("limits")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
