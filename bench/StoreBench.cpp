#include "store/Store.h"

#include "config/StorageGuard.h"
#include "demo/DemoData.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// A minute passes at every step, so every history point is taken.
std::atomic<qint64> clockMs = 1'800'000'000'000;

QDateTime tickClock()
{
    return QDateTime::fromMSecsSinceEpoch(clockMs += 60'000);
}

// A Store over the demonstration data, with a full day of history in every series it
// writes, as after a long run; nothing is read from or written to disk.
struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(u"defaults.conf"_s)};
    std::unique_ptr<Store> store;
    VPSInfo vps = DemoData::vps(QDateTime::fromMSecsSinceEpoch(clockMs));

    Bench()
    {
        // Nothing of this machine's own settings is read.
        qputenv("HOME", dir.path().toUtf8());
        qunsetenv("PELORIX_HISTORY");
        StorageGuard::readOnly = true;
        Store::Services s;
        s.now = [] { return QDateTime::fromMSecsSinceEpoch(clockMs); };
        s.loadConfig = [](const std::optional<QString>&) {
            AppConfig config;
            for (const ProbeResult& site : DemoData::siteProbes())
                config.sites.append(site.host);
            return std::expected<AppConfig, ConfigStore::Error>(config);
        };
        s.loadAlerts = [] { return std::optional<AlertTracker>(); };
        s.timeMachine = [](const QDateTime&) { return BackupStatus(); };
        s.loginStatus = [] { return LoginItem::Status::enabled; };
        s.makeMic = [] { return std::make_unique<NoStationMic>(); };
        s.defaults = &defaults;
        store = std::make_unique<Store>(std::move(s));
        for (int i = 0; i < 1500; ++i) {
            tickClock();
            applyMac();
            applyRemote();
        }
    }
    ~Bench()
    {
        store.reset();
        StorageGuard::readOnly = false;
    }
    void applyMac() { store->applyMac(DemoData::mac()); }
    void applyRemote()
    {
        store->applyVPS(vps);
        store->applySites(DemoData::siteProbes());
        store->applyVPN(DemoData::vpn());
    }
};

void StoreApplyMacSample(benchmark::State& state)
{
    Bench bench;
    const MacSnapshot mac = DemoData::mac();
    for (auto _ : state) {
        tickClock();
        bench.store->applyMac(mac);
    }
}
BENCHMARK(StoreApplyMacSample)->Unit(benchmark::kMicrosecond);

void StoreApplyRemoteRefresh(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        tickClock();
        bench.applyRemote();
    }
}
BENCHMARK(StoreApplyRemoteRefresh)->Unit(benchmark::kMicrosecond);

} // namespace
