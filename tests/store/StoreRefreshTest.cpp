#include "StoreFixture.h"

#include "platform/Descriptors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 gib = quint64(1) << 30;

VPSInfo vpsInfo(double cpu, quint64 ramUsed, quint64 ramTotal, quint64 diskUsed, quint64 diskTotal)
{
    VPSInfo info;
    info.name = u"Главный"_s;
    info.cpuPercent = cpu;
    info.ramUsed = ramUsed;
    info.ramTotal = ramTotal;
    info.diskUsed = diskUsed;
    info.diskTotal = diskTotal;
    return info;
}

ProbeResult probe(const QString& host, bool ok, std::optional<qint64> ms, const QString& name = {})
{
    return {name.isEmpty() ? host : name, host, ok, std::nullopt, ms};
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The values of a history series, oldest first; what the sparkline is made from.
QList<double> series(Store& store, const QString& key)
{
    QList<double> values;
    if (const History* h = store.history()[key])
        for (const History::Point& p : h->points())
            values.append(p.v);
    return values;
}

qsizetype savedPoints(const QString& path, const QString& key)
{
    const HistoryBook book = HistoryBook::load(path);
    const History* series = book[key];
    return series ? series->count() : 0;
}

} // namespace

TEST_F(StoreTest, RemoteRefreshAppliesVPSThenSitesThenVPN)
{
    writeConfig({}, "[\"a.test\", \"b.test\", \"c.test\"]");
    world.vps = vpsInfo(12.5, 3, 4, 40 * gib, 100 * gib);
    world.sites = {{u"a.test"_s, probe(u"a.test"_s, true, 120)},
                   {u"b.test"_s, probe(u"b.test"_s, true, std::nullopt)}};
    world.vpn = {{u"nl.test"_s, probe(u"nl.test"_s, true, 33, u"Нидерланды"_s)}};
    Store& s = make();
    std::shared_ptr<Gate> slowVPS = world.hold(u"vps"_s, 1);

    QFuture<void> run = s.refreshRemote();
    EXPECT_TRUE(s.remoteBusy());
    ASSERT_TRUE(waitFor([&] {
        return world.count(u"vps"_s) == 1 && world.count(u"site c.test"_s) == 1 &&
               world.count(u"tcp fi.test"_s) == 1;
    }));
    settle();
    // The probes are back, but nothing is shown before the VPS read.
    EXPECT_TRUE(s.sites().isEmpty());
    EXPECT_TRUE(s.vpn().isEmpty());
    EXPECT_FALSE(s.remoteUpdated());
    EXPECT_TRUE(s.refreshRemote().isFinished()); // busy: skipped
    EXPECT_EQ(world.count(u"vps"_s), 1);

    const QDateTime readAt = world.now();
    slowVPS->open();
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_FALSE(s.remoteBusy());
    EXPECT_TRUE(world.order.contains(u"own fi.test,nl.test"_s));

    ASSERT_TRUE(s.vps());
    EXPECT_EQ(s.vps()->cpuPercent, 12.5);
    EXPECT_FALSE(s.vpsError());
    EXPECT_EQ(s.vpsFetchedAt(), readAt);
    EXPECT_EQ(s.remoteUpdated(), readAt);
    QStringList hosts;
    for (const ProbeResult& p : s.sites())
        hosts.append(p.host + (p.ok ? u'+' : u'-'));
    EXPECT_EQ(hosts, (QStringList{u"a.test+"_s, u"b.test+"_s, u"c.test-"_s}));
    ASSERT_EQ(s.vpn().size(), 2);
    EXPECT_EQ(s.vpn()[0].name, u"Нидерланды");
    EXPECT_FALSE(s.vpn()[1].ok);

    const QHash<QString, QList<double>> want{
        {u"vps.cpu"_s, {12.5}},       {u"vps.mem"_s, {75}},       {u"site.a.test.up"_s, {1}},
        {u"site.a.test.ms"_s, {120}}, {u"site.b.test.up"_s, {1}}, {u"site.c.test.up"_s, {0}},
        {u"vpn.nl.test"_s, {33}},
    };
    EXPECT_EQ(QSet<QString>(s.history().series.keyBegin(), s.history().series.keyEnd()),
              QSet<QString>(want.keyBegin(), want.keyEnd()));
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        EXPECT_EQ(series(s, it.key()), it.value()) << it.key().toStdString();
    // One point is no line yet: the sparkline stays empty until the second.
    EXPECT_EQ(s.sparks().value(u"vps.cpu"_s), QList<double>());
    EXPECT_TRUE(s.sparks().contains(u"vpn.nl.test"_s));
    EXPECT_EQ(s.issues().size(), 2); // site c.test and the VPN target

    // A failed read keeps the snapshot and its time, and says why.
    const struct {
        Store::VPSResult result;
        std::optional<QString> error;
    } failures[] = {
        {std::unexpected(RemoteCollector::VPSError::format), u"не удалось прочитать снимок"_s},
        {std::unexpected(RemoteCollector::VPSError::ssh), u"SSH не ответил"_s},
        {vpsInfo(50, 1, 0, 0, 0), std::nullopt},
    };
    for (const auto& f : failures) {
        world.advance(61);
        world.vps = f.result;
        QFuture<void> again = s.refreshRemote();
        ASSERT_TRUE(waitFor([&] { return again.isFinished(); }));
        EXPECT_EQ(s.vpsError(), f.error);
        ASSERT_TRUE(s.vps());
        EXPECT_EQ(s.vps()->cpuPercent, f.error ? 12.5 : 50);
        EXPECT_EQ(s.vpsFetchedAt(), f.error ? readAt : world.now());
        EXPECT_EQ(s.remoteUpdated(), world.now());
        EXPECT_EQ(s.vpsStale(), f.error.has_value());
    }
    // A total of 0 divides by 1.
    EXPECT_EQ(series(s, u"vps.mem"_s).last(), 100);
    EXPECT_EQ(s.sparks()[u"vps.cpu"_s], (QList<double>{12.5, 50}));
}

TEST_F(StoreTest, SiteProbesRunTogetherNotTwoAtATime)
{
    // Twenty probes that each wait for all the others: with the global pool's thread per core
    // they would never meet.
    QByteArray sites = "[";
    for (int i = 0; i < 20; ++i)
        sites += (i ? ", \"s" : "\"s") + QByteArray::number(i) + ".test\"";
    writeConfig({}, sites + "]");
    world.vps = vpsInfo(1, 1, 1, 1, 2);
    Store::Services svc = services();
    auto arrived = std::make_shared<std::atomic<int>>(0);
    auto met = std::make_shared<std::atomic<int>>(0);
    svc.site = [arrived, met](const QString& host) {
        ++*arrived;
        QElapsedTimer clock;
        clock.start();
        while (*arrived < 20 && clock.elapsed() < 5000)
            QThread::msleep(1);
        if (*arrived == 20)
            ++*met;
        return ProbeResult{host, host, true, 200, 1};
    };
    store = std::make_unique<Store>(std::move(svc));
    QFuture<void> run = store->refreshRemote();
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }, 10000));
    EXPECT_EQ(met->load(), 20);
    EXPECT_EQ(store->sites().size(), 20);
}

// A round whose probe found no room for its thread within the probe's time-out: the target
// keeps the last round's result, which records no point again, and is probed the round after.
TEST_F(StoreTest, AProbeWithoutRoomKeepsTheLastResult)
{
    writeConfig({}, "[]", "[{\"name\": \"Нидерланды\", \"host\": \"nl.test\", \"port\": 443}]");
    world.vps = vpsInfo(1, 1, 1, 1, 2);
    world.vpn = {{u"nl.test"_s, probe(u"nl.test"_s, true, 33, u"Нидерланды"_s)}};
    Store& s = make();
    const auto round = [&] {
        world.advance(120);
        QFuture<void> run = s.refreshRemote();
        return waitFor([&] { return run.isFinished(); }, 15000);
    };
    ASSERT_TRUE(round());
    world.vpn = {{u"nl.test"_s, probe(u"nl.test"_s, false, std::nullopt, u"Нидерланды"_s)}};
    {
        // Every descriptor beyond the reserve held, as an outage's attempts would hold them, and
        // a few of the reserve, for the earlier round's threads that end meanwhile.
        const std::optional<Descriptors::Claim> outage =
            Descriptors::claim(Descriptors::left() - Descriptors::reserve());
        const std::optional<Descriptors::Claim> ending =
            Descriptors::claim(16, Descriptors::Share::one);
        ASSERT_TRUE(outage && ending);
        ASSERT_TRUE(round());
    }
    EXPECT_EQ(world.count(u"tcp nl.test"_s), 1);
    ASSERT_EQ(s.vpn().size(), 1);
    EXPECT_TRUE(s.vpn()[0].ok);
    EXPECT_EQ(series(s, u"vpn.nl.test"_s), QList<double>{33});
    for (const Issue& issue : s.issues())
        EXPECT_FALSE(issue.key.startsWith(u"vpn."_s)) << issue.key.toStdString();

    ASSERT_TRUE(round());
    EXPECT_EQ(world.count(u"tcp nl.test"_s), 2);
    ASSERT_EQ(s.vpn().size(), 1);
    EXPECT_FALSE(s.vpn()[0].ok);
}

// The Mac's sample claims its files' room from the program's own share: an outage holding every
// descriptor beyond the reserve leaves it room, so the card stays true.
TEST_F(StoreTest, AMacSampleHasRoomWhileTheNetworksShareIsSpent)
{
    const std::optional<Descriptors::Claim> outage =
        Descriptors::claim(Descriptors::left() - Descriptors::reserve());
    ASSERT_TRUE(outage);
    const auto sample = Store::Services::live().macSnapshot(40);
    EXPECT_TRUE(sample) << sample.error().toStdString();
}

TEST_F(StoreTest, MacSampleHistoryFollowsItsFormulas)
{
    const struct {
        quint64 app, wired, compressed, total;
        double load;
        int cpus;
        double mem, cpu;
    } cases[] = {
        {2 * gib, gib, gib, 8 * gib, 2, 4, 50, 50},
        {gib, 0, 0, 4 * gib, 12, 8, 25, 100},
        {gib, 0, 0, 4 * gib, 0.5, 0, 25, 50},
        {3, 2, 1, 0, 0, 1, 600, 0},
    };
    writeConfig();
    Store& s = make();
    for (const auto& c : cases) {
        world.advance(60);
        MacSnapshot mac;
        mac.memory.app = c.app;
        mac.memory.wired = c.wired;
        mac.memory.compressed = c.compressed;
        mac.memory.total = c.total;
        mac.load = {c.load, 0, 0};
        mac.cpuCount = c.cpus;
        s.applyMac(mac);
        EXPECT_EQ(s.mac(), mac);
        EXPECT_EQ(series(s, u"mac.mem"_s).last(), c.mem) << c.app;
        EXPECT_EQ(series(s, u"mac.cpu"_s).last(), c.cpu) << c.load;
    }
    EXPECT_EQ(s.sparks()[u"mac.cpu"_s], (QList<double>{50, 100, 50, 0}));
}

// A sample whose sources cannot be read shows no figure: the last whole one stands, with the
// time it was read, for a minute of failed samples, and then the Mac reads as no data, its
// issues neither present nor recovered. Each reason is told to the system log once a run.
TEST_F(StoreTest, AMacSampleThatCannotBeReadPublishesNoFigure)
{
    writeConfig();
    Store& s = make();
    const QString noDescriptors = u"/proc/meminfo: Too many open files"_s;
    const QString logged = u"Pelorix: сведения о Mac не прочитаны: "_s;

    // The first sample of the run cannot be read: nothing to show yet.
    world.mac = std::unexpected(noDescriptors);
    s.startMacSample();
    drain();
    EXPECT_FALSE(s.mac());
    EXPECT_FALSE(s.macSampledAt());
    EXPECT_EQ(world.systemLog, QStringList{logged + noDescriptors});
    EXPECT_TRUE(series(s, u"mac.mem"_s).isEmpty());

    // A whole one, short of memory and of disk.
    MacSnapshot good;
    good.memory = {.total = 16 * gib, .app = 12 * gib, .wired = 2 * gib, .freePercent = 10};
    good.disks = {{u"MacBook"_s, u"/"_s, 500 * gib, 10 * gib, 0}};
    good.load = {2, 1, 1};
    good.cpuCount = 4;
    world.mac = good;
    s.startMacSample();
    drain();
    ASSERT_EQ(s.mac(), good);
    const QDateTime readAt = world.now();
    EXPECT_EQ(s.macSampledAt(), readAt);
    const QList<Issue> issues = s.issues();
    QStringList keys;
    for (const Issue& i : issues)
        keys << i.key;
    ASSERT_TRUE(keys.contains(u"mac.memory"_s) && keys.contains(u"mac.disk"_s))
        << keys.join(u' ').toStdString();

    const struct {
        double after; // seconds since the previous step
        std::expected<MacSnapshot, QString> sample;
        bool shown;   // the good figures still stand
        int logLines; // lines logged so far
    } steps[] = {
        {3, std::unexpected(noDescriptors), true, 1}, // told before, not again
        {27, std::unexpected(u"/proc: Too many open files"_s), true, 2},
        {29, std::unexpected(noDescriptors), true, 2}, // 59 s after the whole one
        {1, std::unexpected(noDescriptors), false, 2}, // a minute: no data
        {3, std::unexpected(noDescriptors), false, 2},
    };
    for (const auto& step : steps) {
        world.advance(step.after);
        world.mac = step.sample;
        s.startMacSample();
        drain();
        SCOPED_TRACE(readAt.secsTo(world.now()));
        EXPECT_FALSE(s.macBusy());
        EXPECT_EQ(world.systemLog.size(), step.logLines)
            << world.systemLog.join(u'\n').toStdString();
        // No history point comes of a failed sample.
        EXPECT_EQ(series(s, u"mac.mem"_s).size(), 1);
        EXPECT_EQ(series(s, u"mac.cpu"_s).size(), 1);
        if (step.shown) {
            EXPECT_EQ(s.mac(), good);
            EXPECT_EQ(s.macSampledAt(), readAt);
            EXPECT_EQ(s.issues(), issues);
        } else {
            EXPECT_FALSE(s.mac());
            EXPECT_FALSE(s.macSampledAt());
            // Neither a zero's alarm nor a recovery: the Mac's issues wait for a whole sample.
            for (const Issue& i : s.issues())
                EXPECT_FALSE(i.key.startsWith(u"mac."_s)) << i.key.toStdString();
            EXPECT_EQ(s.standing(u"mac.memory"_s), AlertTracker::Standing::unreported);
        }
    }
    EXPECT_EQ(world.systemLog[1], logged + u"/proc: Too many open files"_s);

    // The next whole sample shows again (past the history's step, so that it keeps a point).
    world.advance(600);
    world.mac = good;
    s.startMacSample();
    drain();
    EXPECT_EQ(s.mac(), good);
    EXPECT_EQ(s.macSampledAt(), world.now());
    EXPECT_EQ(series(s, u"mac.mem"_s).size(), 2);
    EXPECT_EQ(world.systemLog.size(), 2);
}

TEST_F(StoreTest, HistoryBookIsSavedAtOnceThenAtMostEveryFiveMinutes)
{
    writeConfig();
    Store& s = make();
    const QString file = settings(u"history.json"_s);
    EXPECT_FALSE(QFile::exists(file));

    const struct {
        double after; // seconds since the previous step
        double value;
        qsizetype inMemory, onDisk;
        bool saves;
    } steps[] = {
        {0, 1, 1, 1, true}, // the first point saves at once
        {100, 2, 2, 1, false},
        {100, 3, 3, 1, false},
        {100, 4, 4, 4, true},     // 300 s after the first save
        {30, 5, 4, 4, false},     // refused: less than 0.9 step after the last point
        {60, qQNaN(), 4, 4, false},
        {0, 6, 5, 4, false},
        {250, 7, 6, 6, true},
    };
    for (const auto& step : steps) {
        world.advance(step.after);
        const QDateTime before = s.historySavedAt();
        s.recordHistory(u"k"_s, step.value);
        const History* series = s.history()[u"k"_s];
        ASSERT_TRUE(series);
        EXPECT_EQ(series->count(), step.inMemory) << step.value;
        EXPECT_EQ(savedPoints(file, u"k"_s), step.onDisk) << step.value;
        EXPECT_EQ(s.sparks()[u"k"_s].size(), step.inMemory < 2 ? 0 : step.inMemory);
        EXPECT_EQ(s.historySavedAt(), step.saves ? world.now() : before) << step.value;
    }

    // At exit the five minutes do not count.
    world.advance(60);
    s.recordHistory(u"k"_s, 8);
    EXPECT_EQ(savedPoints(file, u"k"_s), 6);
    s.saveHistoryAtExit();
    EXPECT_EQ(savedPoints(file, u"k"_s), 7);
}

TEST_F(StoreTest, HistoryHonoursItsEnvironmentVariableAndReadOnlyRuns)
{
    HistoryBook book;
    book.add(u"mac.mem"_s, 40, world.now().addSecs(-120));
    book.add(u"mac.mem"_s, 42, world.now().addSecs(-60));
    home.write(u"elsewhere/h.json"_s, book.toJson());
    qputenv("PELORIX_HISTORY", "~/elsewhere/h.json");
    writeConfig();
    Store& s = make();
    EXPECT_EQ(s.historyURL(), home.path() + u"/elsewhere/h.json"_s);
    EXPECT_EQ(s.sparks()[u"mac.mem"_s], (QList<double>{40, 42}));
    s.recordHistory(u"mac.mem"_s, 44);
    EXPECT_EQ(savedPoints(home.path() + u"/elsewhere/h.json"_s, u"mac.mem"_s), 3);
    EXPECT_FALSE(QFile::exists(settings(u"history.json"_s)));
    qunsetenv("PELORIX_HISTORY");
    store.reset();

    StorageGuard::readOnly = true;
    Store& readOnly = make();
    EXPECT_EQ(readOnly.historyURL(), settings(u"history.json"_s));
    readOnly.recordHistory(u"k"_s, 1);
    EXPECT_EQ(readOnly.historySavedAt(), world.now()); // the attempt still counts
    readOnly.saveHistoryAtExit();
    EXPECT_EQ(series(readOnly, u"k"_s), QList<double>{1});
    EXPECT_FALSE(QFile::exists(settings(u"history.json"_s)));
}

TEST_F(StoreTest, DiskSamplesAreWrittenOnlyWhenTheyChange)
{
    writeConfig();
    const QString file = settings(u"vps-disk-history.json"_s);
    const auto samples = [&] {
        return QJsonDocument::fromJson(readFile(file)).object().value(u"samples"_s).toArray();
    };
    // One sample from an earlier run, two hours old.
    DiskForecast earlier;
    earlier.add(70 * gib, world.now().addSecs(-7200));
    home.write(u"Library/Application Support/Pelorix/vps-disk-history.json"_s,
               QJsonDocument(earlier.toJson()).toJson());
    Store& s = make();

    s.recordVPSDisk(vpsInfo(0, 0, 0, 40 * gib, 100 * gib));
    ASSERT_EQ(samples().size(), 2);
    EXPECT_EQ(samples()[1].toObject().value(u"free"_s).toDouble(), double(60 * gib));
    EXPECT_EQ(samples()[1].toObject().value(u"t"_s).toDouble(),
              double(world.now().toMSecsSinceEpoch()) / 1000);

    // Within the hour the forecast takes nothing and the file is left alone.
    QFile::remove(file);
    world.advance(600);
    s.recordVPSDisk(vpsInfo(0, 0, 0, 41 * gib, 100 * gib));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(s.vpsDiskForecast().samples.size(), 2);

    // More used than there is: nothing free, never a wrap-around.
    world.advance(3600);
    s.recordVPSDisk(vpsInfo(0, 0, 0, 120 * gib, 100 * gib));
    ASSERT_EQ(samples().size(), 3);
    EXPECT_EQ(samples()[2].toObject().value(u"free"_s).toDouble(), 0);
    store.reset();

    StorageGuard::readOnly = true;
    QFile::remove(file);
    Store& readOnly = make();
    readOnly.recordVPSDisk(vpsInfo(0, 0, 0, 1, 2));
    EXPECT_EQ(readOnly.vpsDiskForecast().samples.size(), 1);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(StoreTest, OnlyTheNewestBackupsAndExtrasReadsAreApplied)
{
    QThreadPool::globalInstance()->setMaxThreadCount(
        std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
    writeConfig("\"vault\": {\"log\": \"/tmp/v.log\", \"agent\": \"vault.job\"}");
    Store& s = make();
    ASSERT_TRUE(waitFor([&] { return s.localBackups().size() == 2; }));
    EXPECT_EQ(s.localBackups()[0].detail, u"vault 1");
    EXPECT_EQ(s.localBackups()[1].detail, u"tm 1");

    std::shared_ptr<Gate> slowBackups = world.hold(u"tm"_s, 2);
    std::shared_ptr<Gate> slowExtras = world.hold(u"feeds"_s, 1);
    s.refreshSubs();
    s.startExtrasRead();
    ASSERT_TRUE(waitFor([&] { return world.count(u"tm"_s) == 2 && world.count(u"feeds"_s) == 1; }));
    s.refreshSubs();
    s.startExtrasRead();
    ASSERT_TRUE(waitFor([&] {
        return s.localBackups().value(1).detail == u"tm 3" &&
               !s.extras().scripts.isEmpty();
    }));
    EXPECT_EQ(s.extras().scripts[0].name, u"feeds 2");

    // The older reads end last; what they bring is not shown.
    slowBackups->open();
    slowExtras->open();
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_EQ(s.localBackups()[1].detail, u"tm 3");
    EXPECT_EQ(s.extras().scripts[0].name, u"feeds 2");
    EXPECT_EQ(world.count(u"vault"_s), 3);
}

TEST_F(StoreTest, ExtrasReadTheSpecificationsOnceAndNothingInDemoMode)
{
    writeConfig();
    Store& s = make();
    s.startExtrasRead();
    ASSERT_TRUE(waitFor([&] { return s.extras().specs.has_value(); }));
    EXPECT_EQ(s.extras().specs, world.specs);
    ASSERT_EQ(s.extras().sync.size(), 1);
    EXPECT_EQ(s.extras().sync[0].detail, home.path());
    EXPECT_EQ(s.extras().scripts[0].host, settings(u"feeds"_s));
    s.startExtrasRead();
    ASSERT_TRUE(waitFor([&] { return s.extras().scripts[0].name == u"feeds 2"; }));
    EXPECT_EQ(world.count(u"specs"_s), 1);
    EXPECT_EQ(s.macSpecs(), world.specs);

    // Equal extras are not assigned again, and the issue list is still recomputed. Nothing
    // runs between the two calls, so only the second can have published the issue.
    settle();
    Store::Fields seen;
    QObject::connect(&s, &Store::changed, [&](Store::Fields fields) { seen |= fields; });
    s.applySites({probe(u"a.test"_s, false, std::nullopt)});
    EXPECT_TRUE(s.issues().isEmpty());
    s.applyExtras(s.extras());
    // The coalesced signal, which a busy machine may not deliver within one settle.
    EXPECT_TRUE(waitFor([&] { return seen.testFlag(Store::Field::issues); }));
    EXPECT_FALSE(seen.testFlag(Store::Field::extras));
    ASSERT_EQ(s.issues().size(), 1);
    EXPECT_EQ(s.issues()[0].key, u"site.a.test");

    s.loadDemo();
    const ModuleExtras demo = s.extras();
    s.startExtrasRead();
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_EQ(world.count(u"feeds"_s), 2);
    EXPECT_EQ(s.extras(), demo);
}

TEST_F(StoreTest, BusyReadsAreSkippedNotQueued)
{
    writeConfig();
    Store& s = make();
    std::shared_ptr<Gate> slowFleet = world.hold(u"fleet"_s, 1);
    std::shared_ptr<Gate> slowMac = world.hold(u"mac"_s, 1);
    std::shared_ptr<Gate> slowAI = world.hold(u"ai"_s, 1);
    for (int i = 0; i < 3; ++i) {
        s.startFleetRead();
        s.startMacSample();
        s.startAIRead();
    }
    EXPECT_TRUE(s.fleetBusy());
    EXPECT_TRUE(s.macBusy());
    EXPECT_TRUE(s.aiBusy());
    slowFleet->open();
    slowMac->open();
    slowAI->open();
    drain();
    EXPECT_EQ(world.count(u"fleet"_s), 1);
    EXPECT_EQ(world.count(u"mac"_s), 1);
    EXPECT_EQ(world.count(u"ai"_s), 3);
    QStringList names;
    for (const AILimit& limit : s.ai())
        names.append(limit.name);
    EXPECT_EQ(names, (QStringList{u"Claude"_s, u"Codex"_s, u"Antigravity"_s}));
    EXPECT_TRUE(s.fleet().loaded);

    s.startFleetRead();
    drain();
    EXPECT_EQ(world.count(u"fleet"_s), 2);
}

TEST_F(StoreTest, ChangedIsOneSignalPerPassOfTheEventLoop)
{
    writeConfig();
    Store& s = make();
    ASSERT_TRUE(waitFor([&] { return !s.localBackups().isEmpty(); }));
    settle();
    QList<Store::Fields> emitted;
    QObject::connect(&s, &Store::changed, [&](Store::Fields fields) { emitted.append(fields); });
    world.advance(60);
    s.applyMac(MacSnapshot());
    s.applySites({});
    EXPECT_TRUE(emitted.isEmpty());
    settle();
    ASSERT_EQ(emitted.size(), 1);
    EXPECT_EQ(emitted[0], Store::Field::mac | Store::Field::sparks | Store::Field::sites);
}

TEST_F(StoreTest, AStoreGoingAwayDoesNotWaitForAHangingRead)
{
    writeConfig();
    Store& s = make();
    std::shared_ptr<Gate> hanging = world.hold(u"vps"_s, 1);
    QFuture<void> run = s.refreshRemote();
    ASSERT_TRUE(waitFor([&] { return world.count(u"vps"_s) == 1; }));
    QElapsedTimer clock;
    clock.start();
    store.reset();
    EXPECT_LT(clock.elapsed(), 1000);
    hanging->open();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard hold(world.lock);
        return world.order.contains(u"vps"_s);
    }));
    // The run ends cancelled, its result applied nowhere.
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_TRUE(run.isCanceled());
}

// Reads whose answers are ready at once finish before, while or after their results are
// waited for; each is applied once and clears its busy flag, over many rounds.
TEST_F(StoreTest, InstantReadsAreAppliedOnceEach)
{
    writeConfig();
    Store& s = make();
    int applied = 0;
    QObject::connect(&s, &Store::changed, [&](Store::Fields f) {
        if (f & Store::Field::ai)
            ++applied;
    });
    for (int round = 1; round <= 300; ++round) {
        s.startAIRead();
        s.startMacSample();
        drain();
        ASSERT_EQ(world.count(u"ai"_s), 3 * round);
        ASSERT_EQ(world.count(u"mac"_s), round);
        ASSERT_EQ(applied, round);
    }
}
