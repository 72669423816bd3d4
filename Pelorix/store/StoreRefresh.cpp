#include "store/Store.h"

#include "collectors/Feeds.h"
#include "common/Files.h"
#include "platform/ConnectionRace.h"
#include "platform/Descriptors.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The values of finished futures, in the order they were started.
template <class T> QList<T> results(const QList<QFuture<T>>& futures)
{
    QList<T> out;
    out.reserve(futures.size());
    for (const QFuture<T>& future : futures)
        if (future.isValid() && future.resultCount() > 0)
            out.append(future.result());
    return out;
}

double percent(quint64 part, quint64 total)
{
    return double(part) / double(std::max<quint64>(total, 1)) * 100;
}

// Whether a remote read under `a` asks what one under `b` would: the VPS, the sites, the VPN
// targets.
bool sameRemoteSources(const AppConfig& a, const AppConfig& b)
{
    return a.vps == b.vps && a.sites == b.sites && a.vpn == b.vpn;
}

// Whether a fleet read under `a` asks whom and what one under `b` would.
bool sameFleetSources(const AppConfig& a, const AppConfig& b)
{
    return a.vps.ssh == b.vps.ssh && a.vps.key == b.vps.key &&
           a.effectiveMailHost() == b.effectiveMailHost() && a.effectiveNodes() == b.effectiveNodes() &&
           a.effectiveBots() == b.effectiveBots() && a.effectiveDocker() == b.effectiveDocker();
}

// How long the last whole Mac sample stands while the samples after it cannot be read: an
// outage of descriptors of a few seconds passes unseen, a lasting one shows as no data.
constexpr qint64 macHoldSeconds = 60;

// How long a VPN target has to answer.
constexpr double vpnProbeSeconds = 4;

// The round's results for the probes `asked` (their name and host): a probe that found no room
// within its time-out keeps the last result of its own, if there is one, and its id goes to
// `unprobed`.
QList<ProbeResult> roundResults(const QList<std::optional<ProbeResult>>& found,
                                const QList<ProbeResult>& asked, const QList<ProbeResult>& last,
                                QSet<QString>& unprobed)
{
    QList<ProbeResult> out;
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (found[i]) {
            out.append(*found[i]);
            continue;
        }
        const QString id = asked[i].id();
        for (const ProbeResult& kept : last)
            if (kept.id() == id) {
                out.append(kept);
                unprobed.insert(id);
                break;
            }
    }
    return out;
}

} // namespace

void Store::startMacSample()
{
    if (macBusy_ || isDemo_)
        return;
    macBusy_ = true;
    onMain(QtConcurrent::run(QThreadPool::globalInstance(),
                             [sample = services.macSnapshot] { return sample(40); }),
           [this](const std::expected<MacSnapshot, QString>& sample) { applyMac(sample); });
}

void Store::applyMac(const std::expected<MacSnapshot, QString>& sample)
{
    macBusy_ = false;
    if (!sample) {
        if (!macFailuresLogged_.contains(sample.error())) {
            macFailuresLogged_.insert(sample.error());
            services.systemLog(u"Pelorix: сведения о Mac не прочитаны: "_s + sample.error());
        }
        // No figure comes of it: the last ones stand while they are fresh enough.
        if (mac_ && (!macSampledAt_ || macSampledAt_->secsTo(now()) >= macHoldSeconds)) {
            mac_.reset();
            macSampledAt_.reset();
            touch(Field::mac);
            publishIssues();
        }
        return;
    }
    const MacSnapshot& snapshot = *sample;
    mac_ = snapshot;
    macSampledAt_ = now();
    touch(Field::mac);
    const MemoryInfo& memory = snapshot.memory;
    recordHistory(u"mac.mem"_s, percent(memory.app + memory.wired + memory.compressed, memory.total));
    const double load = snapshot.load.value(0);
    recordHistory(u"mac.cpu"_s, std::min(load / double(std::max(snapshot.cpuCount, 1)) * 100, 100.0));
    publishIssues();
}

QFuture<void> Store::refreshRemote()
{
    if (!config_ || remoteBusy_ || isDemo_)
        return QtFuture::makeReadyFuture();
    remoteBusy_ = true;
    const AppConfig config = *config_;

    QSet<QString> ownIPs;
    for (const AppConfig::Target& target : config.vpn)
        ownIPs.insert(target.host);
    // The first read also brings the saved disk samples, so no file is read on this thread.
    std::optional<QString> forecastPath;
    if (!vpsDiskForecast_)
        forecastPath = diskForecastURL();
    using VPSRead = std::pair<VPSResult, std::optional<DiskForecast>>;
    QFuture<VPSRead> vpsRead = QtConcurrent::run(
        &waits(), [read = services.vps, log = services.systemLog, vps = config.vps, ownIPs,
                    forecastPath] {
            std::optional<DiskForecast> forecast;
            if (forecastPath)
                forecast = readDiskForecast(*forecastPath, vpsHost(vps), log);
            return VPSRead{read(vps, ownIPs), std::move(forecast)};
        });
    // One call each, sites first, as many at once as there is room for: a probe that found
    // none within its time-out gives nothing, and its last result stands.
    using Probes = QList<std::optional<ProbeResult>>;
    QFuture<Probes> probes =
        QtConcurrent::run(&waits(), [site = services.site, tcp = services.tcp, config] {
            QList<Descriptors::Call> calls;
            for (const QString& host : config.sites)
                calls.append({u"сайт "_s + host, RemoteCollector::siteSeconds});
            // A target's race runs on its call's thread, which holds room for its lookup and
            // first attempts: a target that answers is not read down for want of room. A site's
            // runs on the network's own thread.
            for (const AppConfig::Target& target : config.vpn)
                calls.append({target.name, vpnProbeSeconds, ConnectionRace::firstRoom});
            Probes found(calls.size());
            std::optional<ProbeResult>* const slot = found.data(); // no detach check there
            const qsizetype sites = config.sites.size();
            Descriptors::runEach(calls, [&](qsizetype i) {
                slot[i] =
                    i < sites ? site(config.sites[i]) : tcp(config.vpn[i - sites], vpnProbeSeconds);
            });
            return found;
        });

    // Applied in the order VPS, sites, VPN. The promise is cancelled with the Store should it
    // go first. Settings reloaded meanwhile may have changed a source: what was read of its
    // old self is left out.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    onMain(vpsRead, [this, done, probes, config](const VPSRead& result) mutable {
        const bool sameVPS = vpsHost(config.vps) == vpsHost(config_->vps);
        if (result.second && !vpsDiskForecast_ && sameVPS)
            vpsDiskForecast_ = result.second;
        if (sameVPS)
            applyVPS(result.first);
        onMain(probes, [this, done, config](const Probes& found) {
            QList<ProbeResult> sites, targets;
            for (const QString& host : config.sites)
                sites.append({host, host});
            for (const AppConfig::Target& target : config.vpn)
                targets.append({target.name, target.host});
            QSet<QString> unprobed;
            applySites(ownSites(roundResults(found.mid(0, sites.size()), sites, sites_, unprobed)));
            applyVPN(
                ownTargets(roundResults(found.mid(sites.size()), targets, vpn_, unprobed), config),
                unprobed);
            onMain(sendAlerts(), [this, done, config] {
                remoteBusy_ = false;
                releaseFreedMemory();
                done->finish();
                // The settings were reloaded while it ran: their sources are read now,
                // not at the next firing of the timer.
                if (config_ && !sameRemoteSources(config, *config_))
                    refreshRemote();
            });
        });
    });
    return finished;
}

void Store::applyVPS(const VPSResult& result)
{
    if (!result) {
        vpsError_ = RemoteCollector::text(result.error());
        touch(Field::vpsError);
        return;
    }
    vps_ = *result;
    vpsError_.reset();
    vpsFetchedAt_ = now();
    touch(Field::vps | Field::vpsError | Field::vpsFetchedAt);
    recordVPSDisk(*result);
    recordHistory(u"vps.cpu"_s, result->cpuPercent);
    recordHistory(u"vps.mem"_s, percent(result->ramUsed, result->ramTotal));
}

void Store::applySites(const QList<ProbeResult>& sites)
{
    sites_ = sites;
    touch(Field::sites);
}

void Store::applyVPN(const QList<ProbeResult>& vpn, const QSet<QString>& unprobed)
{
    vpn_ = vpn;
    touch(Field::vpn);
    for (const ProbeResult& site : std::as_const(sites_)) {
        if (unprobed.contains(site.id()))
            continue;
        const QString key = u"site."_s + site.host;
        recordHistory(key + u".up"_s, site.ok ? 1 : 0);
        if (site.ok && site.ms)
            recordHistory(key + u".ms"_s, double(*site.ms));
    }
    for (const ProbeResult& target : std::as_const(vpn_))
        if (target.ok && target.ms && !unprobed.contains(target.id()))
            recordHistory(u"vpn."_s + target.host, double(*target.ms));
    remoteUpdated_ = now();
    touch(Field::remoteUpdated);
    publishIssues();
}

void Store::recordVPSDisk(const VPSInfo& info)
{
    DiskForecast& forecast = vpsDiskForecast();
    const qsizetype count = forecast.samples.size();
    const double last = forecast.samples.isEmpty() ? 0 : forecast.samples.last().t;
    const quint64 free = info.diskTotal - std::min(info.diskUsed, info.diskTotal);
    forecast.add(free, now());
    const bool moved = forecast.samples.size() != count ||
                       (forecast.samples.isEmpty() ? 0 : forecast.samples.last().t) != last;
    if (moved)
        saveDiskForecast();
}

void Store::recordHistory(const QString& key, double value)
{
    const QDateTime at = now();
    HistoryBook& book = history();
    if (!book.add(key, value, at))
        return;
    if (const History* series = book[key]) {
        sparks_.insert(key, series->downsampled(96, at));
        touch(Field::sparks);
    }
    if (!historySavedAt_.isValid() || historySavedAt_.secsTo(at) >= 300) {
        historySavedAt_ = now();
        book.save(historyURL());
    }
}

void Store::startAIRead()
{
    if (aiBusy_ || isDemo_)
        return;
    aiBusy_ = true;
    onMain(QtConcurrent::run(QThreadPool::globalInstance(),
                             [clock = services.now, claude = services.claude, codex = services.codex,
                              antigravity = services.antigravity] {
                                 QList<AILimit> limits;
                                 limits.append(claude(clock()));
                                 limits.append(codex(clock()));
                                 limits.append(antigravity(clock()));
                                 return limits;
                             }),
           [this](const QList<AILimit>& limits) { applyAI(limits); });
}

void Store::applyAI(const QList<AILimit>& ai)
{
    ai_ = ai;
    touch(Field::ai);
    aiBusy_ = false;
}

void Store::refreshSubs()
{
    if (isDemo_)
        return;
    subs_ = config_ ? Subscriptions::items(config_->subscriptions, now()) : QList<SubscriptionItem>();
    touch(Field::subs);
    publishIssues();
    startBackupsRead(config_ ? config_->vault : std::nullopt);
}

void Store::startBackupsRead(const std::optional<AppConfig::Vault>& vault)
{
    const quint64 run = ++backupsRun;
    onMain(QtConcurrent::run(QThreadPool::globalInstance(),
                             [clock = services.now, readVault = services.vault,
                              readTimeMachine = services.timeMachine, vault] {
                                 QList<BackupStatus> backups;
                                 if (vault)
                                     backups.append(readVault(*vault, clock()));
                                 backups.append(readTimeMachine(clock()));
                                 return backups;
                             }),
           [this, run](const QList<BackupStatus>& backups) {
            // An older read that ends late would otherwise cover a newer one.
            if (run == backupsRun)
                applyBackups(backups);
        });
}

void Store::applyBackups(const QList<BackupStatus>& backups)
{
    backupsRead_ = true;
    localBackups_ = backups;
    touch(Field::localBackups);
    publishIssues();
}

void Store::startExtrasRead()
{
    if (isDemo_)
        return;
    const quint64 run = ++extrasRun;
    onMain(QtConcurrent::run(QThreadPool::globalInstance(),
                             [specs = macSpecs_, readSpecs = services.specs,
                              iCloud = services.iCloud, feeds = services.feeds] {
                                 ModuleExtras extras;
                                 extras.specs = specs ? specs : readSpecs();
                                 extras.sync = {iCloud(Files::home())};
                                 feeds(extras, Feeds::directory());
                                 return extras;
                             }),
           [this, run](const ModuleExtras& extras) {
            if (run == extrasRun)
                applyExtras(extras);
        });
}

void Store::applyExtras(const ModuleExtras& extras)
{
    extrasRead_ = true;
    macSpecs_ = extras.specs;
    if (extras != extras_) {
        extras_ = extras;
        touch(Field::extras);
    }
    publishIssues();
}

void Store::startFleetRead()
{
    if (!config_ || fleetBusy_ || isDemo_)
        return;
    fleetBusy_ = true;
    onMain(QtConcurrent::run(&waits(), [read = services.fleet, config = *config_] { return read(config); }),
           [this, config = *config_](const FleetSnapshot& snapshot) {
        mailReadFor_ = config.effectiveMailHost();
        // Settings reloaded meanwhile may have changed a source: its old self's part goes.
        mergeFleet(ownFleet(snapshot));
        fleetBusy_ = false;
        releaseFreedMemory();
        // A reload found this read running and started none: one read of what the settings
        // name now follows at once, however many reloads came meanwhile.
        if (config_ && !sameFleetSources(config, *config_))
            startFleetRead();
    });
}

QSet<QString> Store::configuredNodeHosts() const
{
    QSet<QString> hosts;
    if (config_) {
        const QMap<QString, QStringList> nodes = config_->effectiveNodes();
        for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
            hosts.insert(it.key());
    }
    return hosts;
}

bool Store::expectsFleetData() const
{
    return config_ && (config_->effectiveMailHost() || !config_->effectiveBots().isEmpty() ||
                       !config_->effectiveDocker().isEmpty());
}

void Store::mergeFleet(const FleetSnapshot& snapshot)
{
    const QDateTime at = now();
    FleetSnapshot merged = snapshot;
    const FleetSnapshot& old = fleet_;
    const bool expected = expectsFleetData();

    if (snapshot.mail || !snapshot.bots.isEmpty()) {
        fleetFetchedAt_ = at;
        fleetStale_ = false;
    } else if (expected && old.loaded) {
        merged.mail = config_->effectiveMailHost() ? old.mail : std::optional<MailState>();
        merged.bots = old.bots;
        fleetStale_ = fleetFetchedAt_.has_value();
    } else if (expected) {
        fleetStale_ = fleetFetchedAt_.has_value();
    } else {
        fleetStale_ = false;
    }

    for (auto it = snapshot.nodes.cbegin(); it != snapshot.nodes.cend(); ++it)
        nodeFetchedAt_.insert(it.key(), at);

    QSet<QString> stale;
    const QSet<QString> configured = configuredNodeHosts();
    for (auto it = old.nodes.cbegin(); it != old.nodes.cend(); ++it) {
        if (snapshot.nodes.contains(it.key()))
            continue;
        if (configured.contains(it.key())) {
            merged.nodes.insert(it.key(), it.value());
            stale.insert(it.key());
        }
    }
    staleNodes_ = std::move(stale);
    fleet_ = std::move(merged);
    touch(Field::fleetFetchedAt | Field::fleetStale | Field::nodeFetchedAt | Field::staleNodes |
          Field::fleet);
    publishIssues();
}
