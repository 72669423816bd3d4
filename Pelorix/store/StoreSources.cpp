#include "store/Store.h"

#include "common/Files.h"
#include "config/StorageGuard.h"

#include <QJsonDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The members of vps-disk-history.json beside the samples: the host they were taken of.
const QString forecastHostKey = u"vps"_s;

// The name the settings give the bot of `unit`; none when they do not list it.
std::optional<QString> botName(const AppConfig& config, const QString& unit)
{
    for (const QList<AppConfig::Bot>& list : {config.effectiveBots(), config.effectiveDocker()})
        for (const AppConfig::Bot& bot : list)
            if (bot.unit == unit)
                return bot.name;
    return std::nullopt;
}

// A VPN probe taken under `before` is its target's still while the settings hold that target
// as it was probed: same name, host and port.
bool sameTarget(const ProbeResult& probe, const AppConfig& before, const AppConfig& now)
{
    return std::ranges::any_of(before.vpn, [&](const AppConfig::Target& target) {
        return target.name == probe.name && target.host == probe.host && now.vpn.contains(target);
    });
}

} // namespace

QString Store::vpsHost(const AppConfig::VPS& vps)
{
    const qsizetype at = vps.ssh.lastIndexOf(u'@');
    return at < 0 ? vps.ssh : vps.ssh.sliced(at + 1);
}

QHash<QString, QString> Store::origins(const AppConfig& config)
{
    QHash<QString, QString> out;
    if (const std::optional<QString> host = config.effectiveMailHost())
        out.insert(u"mail"_s, *host);
    out.insert(u"vps"_s, vpsHost(config.vps));
    if (config.vault)
        out.insert(u"vault"_s, config.vault->agent + u' ' + config.vault->log);
    // A name given twice is read as its first target, as its issue's key stands for it.
    for (const AppConfig::Target& target : config.vpn)
        if (const QString key = u"vpn."_s + target.name; !out.contains(key))
            out.insert(key, target.host + u':' + QString::number(target.port));
    return out;
}

QList<ProbeResult> Store::ownSites(QList<ProbeResult> sites) const
{
    if (config_)
        sites.removeIf([this](const ProbeResult& site) { return !config_->sites.contains(site.host); });
    return sites;
}

QList<ProbeResult> Store::ownTargets(QList<ProbeResult> probes, const AppConfig& before) const
{
    if (config_)
        probes.removeIf([&](const ProbeResult& probe) { return !sameTarget(probe, before, *config_); });
    return probes;
}

FleetSnapshot Store::ownFleet(FleetSnapshot snapshot) const
{
    if (!config_)
        return snapshot;
    const AppConfig& config = *config_;
    if (snapshot.mail && snapshot.mail->host != config.effectiveMailHost())
        snapshot.mail.reset();
    const QSet<QString> nodes = configuredNodeHosts();
    snapshot.nodes.removeIf([&nodes](const QMap<QString, NodeState>::iterator& node) {
        return !nodes.contains(node.key());
    });
    // A bot is known by its unit; its name is the settings' word.
    QList<BotState> bots;
    for (BotState& bot : snapshot.bots)
        if (const std::optional<QString> name = botName(config, bot.unit)) {
            bot.name = *name;
            bots.append(bot);
        }
    snapshot.bots = std::move(bots);
    return snapshot;
}

void Store::keepOwnReadings(const AppConfig& before)
{
    const AppConfig& now = *config_;
    Fields changed;
    if (vpsHost(before.vps) != vpsHost(now.vps)) {
        vps_.reset();
        vpsError_.reset();
        vpsFetchedAt_.reset();
        changed |= Field::vps | Field::vpsError | Field::vpsFetchedAt;
        forgetVPSReadings();
    }
    // The Vault job's reading comes with the backups read that the reload starts.
    if (origins(before).value(u"vault"_s) != origins(now).value(u"vault"_s) &&
        localBackups_.removeIf([](const BackupStatus& backup) { return backup.key == u"backup.vault"; }))
        changed |= Field::localBackups;
    if (QList<ProbeResult> sites = ownSites(sites_); sites.size() != sites_.size()) {
        sites_ = std::move(sites);
        changed |= Field::sites;
    }
    if (QList<ProbeResult> vpn = ownTargets(vpn_, before); vpn.size() != vpn_.size()) {
        vpn_ = std::move(vpn);
        changed |= Field::vpn;
    }
    FleetSnapshot fleet = ownFleet(fleet_);
    if (fleet != fleet_) {
        fleet_ = std::move(fleet);
        changed |= Field::fleet;
    }
    if (staleNodes_.removeIf([this](const QString& host) { return !fleet_.nodes.contains(host); }))
        changed |= Field::staleNodes;
    if (changed)
        touch(changed);
}

void Store::forgetVPSReadings()
{
    vpsDiskForecast_ = DiskForecast();
    saveDiskForecast();
    for (const QString& key : {u"vps.cpu"_s, u"vps.mem"_s}) {
        history().series.remove(key);
        if (sparks_.remove(key))
            touch(Field::sparks);
    }
}

void Store::saveDiskForecast()
{
    if (StorageGuard::readOnly || !vpsDiskForecast_)
        return;
    QJsonObject json = vpsDiskForecast_->toJson();
    if (config_)
        json.insert(forecastHostKey, vpsHost(config_->vps));
    Files::writeAtomically(diskForecastURL(), QJsonDocument(json).toJson(QJsonDocument::Compact));
}

DiskForecast Store::readDiskForecast(const QString& path, const QString& host,
                                     const std::function<void(const QString& line)>& log)
{
    if (const std::optional<QByteArray> bytes = Files::readFile(path)) {
        const QJsonObject json = QJsonDocument::fromJson(*bytes).object();
        const QJsonValue of = json.value(forecastHostKey);
        if (!of.isUndefined() && !of.isNull() && !of.isString() && log)
            log(u"Pelorix: vps-disk-history.json: пропущены поля неверного вида: "_s +
                forecastHostKey);
        // Samples of another VPS say nothing of this one's disk.
        if (!host.isEmpty() && of.isString() && of.toString() != host)
            return DiskForecast();
        if (std::optional<DiskForecast> read = DiskForecast::fromJson(json))
            return std::move(*read);
    }
    return DiskForecast();
}
