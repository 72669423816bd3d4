// A hundred HTTPS sites on loopback: one round of "--snapshot-issues" probing them all, beside
// the same run with no sites and a plain asyncio client making the same hundred HEADs, the three
// interleaved. The program trusts the sites' CA as it trusts any: the CA is in the system's folder
// of authorities, here a private mount of the benchmark's own folder over /etc/ssl/certs.
// Counters are medians; "added_cpu_ms" is the CPU the sites add to the run, "ratio" that over the
// client's CPU.
#include "ProcessRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int siteCount = 100;

// The helper's sites, for as long as this lives.
class Sites {
public:
    explicit Sites(const QString& folder)
    {
        server.start(u"/usr/bin/python3"_s, {QStringLiteral(PELORIX_BENCH_FLOOR "/https_sites.py"),
                                    u"serve"_s, folder, QString::number(siteCount)});
        while (server.waitForReadyRead(30000)) {
            while (server.canReadLine()) {
                const QByteArray line = server.readLine().trimmed();
                if (line == "ready")
                    return;
                ports.append(QString::fromLatin1(line));
            }
        }
        ports.clear();
    }
    ~Sites()
    {
        server.closeWriteChannel();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished();
    }
    Sites(const Sites&) = delete;
    Sites& operator=(const Sites&) = delete;

    QStringList ports;

private:
    QProcess server;
};

bool writeConfig(const QString& home, const QStringList& sites)
{
    // The configuration needs a VPS; this one is the same in every run and answers nothing.
    const QJsonObject vps{{u"name"_s, u"VPS"_s},
                          {u"ssh"_s, u"root@127.0.0.1"_s},
                          {u"key"_s, u"/nonexistent/key"_s},
                          {u"snapshot"_s, u"/nonexistent/snapshot.json"_s}};
    const QString folder = home + u"/Library/Application Support/Pelorix"_s;
    QDir().mkpath(folder);
    QFile file(folder + u"/config.json"_s);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(QJsonObject{{u"vps"_s, vps},
                                                      {u"sites"_s, QJsonArray::fromStringList(sites)},
                                                      {u"vpn"_s, QJsonArray()},
                                                      {u"subscriptions"_s, QJsonArray()}})
                          .toJson()) > 0;
}

} // namespace

static void BM_HundredSitesRound(benchmark::State& state)
{
    QTemporaryDir work;
    Sites sites(work.path());
    if (sites.ports.size() != siteCount) {
        state.SkipWithError("the sites did not start (python3 and openssl)");
        return;
    }
    QStringList hosts;
    for (const QString& port : std::as_const(sites.ports))
        hosts << u"127.0.0.1:"_s + port;

    QTemporaryDir withSites, without;
    if (!writeConfig(withSites.path(), hosts) || !writeConfig(without.path(), {})) {
        state.SkipWithError("no config");
        return;
    }
    const QString certs = work.filePath(u"certs"_s);
    const auto picture = [&](const QTemporaryDir& home) {
        return timeProcess(
            u"/usr/bin/unshare"_s,
            {u"-rm"_s, u"/bin/sh"_s, u"-c"_s,
             u"mount --bind \"$1\" /etc/ssl/certs && exec \"$2\" --snapshot-issues \"$3\""_s,
             u"sh"_s, certs, programPath(), home.filePath(u"issues.png"_s)},
            {u"HOME="_s + home.path(), u"XDG_CONFIG_HOME="_s + home.filePath(u".config"_s),
             u"XDG_CACHE_HOME="_s + home.filePath(u".cache"_s), u"QT_QPA_PLATFORM=offscreen"_s});
    };
    const QStringList clientArguments =
        QStringList{QStringLiteral(PELORIX_BENCH_FLOOR "/https_sites.py"), u"client"_s,
                    work.filePath(u"ca.crt"_s)} +
        sites.ports;

    QList<double> full, empty, client, wall, clientWall;
    for (auto _ : state) {
        const std::optional<ProcessTimes> a = picture(withSites);
        const std::optional<ProcessTimes> b = picture(without);
        const std::optional<ProcessTimes> c = timeProcess(u"/usr/bin/python3"_s, clientArguments, {});
        if (!a || !b || !c) {
            state.SkipWithError("a run failed");
            return;
        }
        full.append(a->cpu);
        empty.append(b->cpu);
        client.append(c->cpu);
        wall.append(a->wall - b->wall);
        clientWall.append(c->wall);
        state.SetIterationTime(a->wall);
    }
    const double added = median(full) - median(empty);
    state.counters["cpu_ms"] = median(full) * 1e3;
    state.counters["no_sites_cpu_ms"] = median(empty) * 1e3;
    state.counters["added_cpu_ms"] = added * 1e3;
    state.counters["client_cpu_ms"] = median(client) * 1e3;
    state.counters["ratio"] = added / median(client);
    state.counters["added_wall_ms"] = median(wall) * 1e3;
    state.counters["client_wall_ms"] = median(clientWall) * 1e3;
}
BENCHMARK(BM_HundredSitesRound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
