#include "collectors/Fleet.h"
#include "collectors/ProcessRunner.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The most this process has had resident since the last reset, in bytes.
double peakResident()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

void resetPeakResident()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Sixty-four nodes that answer with an endless stream, all at once: the peak resident memory
// of the whole process while the read lasts.
void BM_FleetOfFloodingNodes(benchmark::State& state)
{
    AppConfig config;
    config.vps = {u"vps"_s, u"root@vps"_s, u"~/.ssh/id"_s, u"/srv/s.json"_s, std::nullopt};
    QMap<QString, QStringList> nodes;
    for (int i = 0; i < 64; ++i)
        nodes.insert(u"node-%1"_s.arg(i, 2, 10, QChar(u'0')), {});
    config.nodes = nodes;
    const Fleet::Runner flood = [](const QString&, const QString&, const QString&, double timeout,
                                   qsizetype maxOutput) {
        return runProcess(u"/bin/sh"_s, {u"-c"_s, u"exec cat /dev/zero"_s}, timeout, maxOutput);
    };
    double peak = 0;
    for (auto _ : state) {
        resetPeakResident();
        benchmark::DoNotOptimize(Fleet::read(config, flood));
        peak = std::max(peak, peakResident());
    }
    state.counters["peak_rss_MB"] = peak / 1e6;
}
BENCHMARK(BM_FleetOfFloodingNodes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
