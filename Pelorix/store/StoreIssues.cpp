#include "store/Store.h"

#include "common/Formatters.h"
#include "common/Text.h"
#include "health/Health.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 gib = quint64(1) << 30;

// The reads that issues come from. Until a read has reported since the start, the keys of its
// issues are neither present nor absent to the alert memory.
enum class Read { none, mac, remote, vps, fleet, mail, node, backups, extras };

// The things of the settings a key belongs to: one taken out of them, or renamed, takes the
// memory of its keys with it. The keys of the mail, the VPS, the Vault job and a VPN target do
// not name what is read of them, so their memory also follows its origin (Store::origins).
enum class Thing { none, site, vpn, node, bot, mail, vps, vault };

// One form of issue key: a prefix, for most forms a name after it, for node keys a suffix
// after that. Every key built here comes from one of `keyForms`, and the alert memory's gate
// of a key is read back from the form it has.
struct KeyForm {
    QStringView prefix;
    Read read;
    bool named = false;
    Thing thing = Thing::none;
    QStringView suffix = {};

    QString operator()(const QString& name = {}) const
    {
        return prefix.toString() + name + suffix.toString();
    }
    // The name in `key` ("" for a form without one), or none when `key` is not of this form.
    std::optional<QStringView> nameIn(QStringView key) const
    {
        if (!named)
            return key == prefix ? std::optional<QStringView>(QStringView()) : std::nullopt;
        if (key.size() < prefix.size() + suffix.size() || !key.startsWith(prefix) ||
            !key.endsWith(suffix))
            return std::nullopt;
        return key.sliced(prefix.size(), key.size() - prefix.size() - suffix.size());
    }
};

constexpr KeyForm configKey{u"config", Read::none};
constexpr KeyForm descriptorsKey{u"pelorix.descriptors", Read::none};
constexpr KeyForm macMemoryKey{u"mac.memory", Read::mac};
constexpr KeyForm macDiskKey{u"mac.disk", Read::mac};
constexpr KeyForm vpsSshKey{u"vps.ssh", Read::remote, false, Thing::vps};
constexpr KeyForm vpsServiceKey{u"vps.service.", Read::vps, true, Thing::vps};
constexpr KeyForm vpsStaleKey{u"vps.stale", Read::vps, false, Thing::vps};
constexpr KeyForm vpsDiskKey{u"vps.disk", Read::vps, false, Thing::vps};
constexpr KeyForm vpsSwapKey{u"vps.swap", Read::vps, false, Thing::vps};
constexpr KeyForm certificateKey{u"ssl.", Read::vps, true, Thing::vps};
// Whether the sites fail only from here is judged against the VPS's own word.
constexpr KeyForm sitesFromHereKey{u"sites.mac", Read::vps, false, Thing::vps};
constexpr KeyForm siteKey{u"site.", Read::remote, true, Thing::site};
constexpr KeyForm vpnTargetKey{u"vpn.", Read::remote, true, Thing::vpn};
constexpr KeyForm routerKey{u"router.", Read::vps, true, Thing::vps};
constexpr KeyForm nodeServicesKey{u"node.", Read::node, true, Thing::node, u".svc"};
constexpr KeyForm nodeLoadKey{u"node.", Read::node, true, Thing::node, u".load"};
// Mail and bots come in one answer of the VPS; the mail has reported only with a reading of
// the mail host configured now.
constexpr KeyForm botKey{u"bot.", Read::fleet, true, Thing::bot};
constexpr KeyForm mailSslKey{u"mail.ssl", Read::mail, false, Thing::mail};
constexpr KeyForm mailPortKey{u"mail.", Read::mail, true, Thing::mail};
// The backups' keys are their readers'; these forms only gate them.
constexpr KeyForm backupVaultKey{u"backup.vault", Read::backups, false, Thing::vault};
constexpr KeyForm backupVPSKey{u"backup.vps", Read::vps, false, Thing::vps};
constexpr KeyForm backupTMKey{u"backup.tm", Read::backups};
constexpr KeyForm syncItemKey{u"sync.", Read::extras, true};
constexpr KeyForm scriptKey{u"script.", Read::extras, true};
constexpr KeyForm agentKey{u"agent.", Read::extras, true};
constexpr KeyForm hostingKey{u"hosting.", Read::extras, true};
constexpr KeyForm wanKey{u"lan.wan", Read::extras};
constexpr KeyForm subscriptionKey{u"sub.", Read::none, true};

constexpr const KeyForm* keyForms[] = {
    &configKey,        &descriptorsKey, &macMemoryKey,    &macDiskKey,  &vpsSshKey,
    &vpsServiceKey,    &vpsStaleKey,    &vpsDiskKey,      &vpsSwapKey,  &certificateKey,
    &sitesFromHereKey, &siteKey,        &vpnTargetKey,    &routerKey,   &nodeServicesKey,
    &nodeLoadKey,      &botKey,         &mailSslKey,      &mailPortKey, &backupVaultKey,
    &backupVPSKey,     &backupTMKey,    &syncItemKey,     &scriptKey,   &agentKey,
    &hostingKey,       &wanKey,         &subscriptionKey,
};

struct KeyMatch {
    const KeyForm* form;
    QString name;
};

std::optional<KeyMatch> matchKey(const QString& key)
{
    for (const KeyForm* form : keyForms)
        if (const std::optional<QStringView> name = form->nameIn(key))
            return KeyMatch{form, name->toString()};
    return std::nullopt;
}

// The read's name in unreportedKeys and in the saved memory; nodes report one by one.
QString readName(Read read, const QString& name)
{
    switch (read) {
    case Read::none:
        break;
    case Read::mac:
        return u"mac"_s;
    case Read::remote:
        return u"remote"_s;
    case Read::vps:
        return u"vps"_s;
    case Read::fleet:
        return u"fleet"_s;
    case Read::mail:
        return u"mail"_s;
    case Read::node:
        return u"node "_s + name;
    case Read::backups:
        return u"backups"_s;
    case Read::extras:
        return u"extras"_s;
    }
    return QString();
}

// Whole GiB as printf's "%.0f" rounds them: exact ties to even, so 20.5 GiB gives "20".
QString gb(quint64 bytes)
{
    return Text::fixed(double(bytes) / double(gib), 0);
}

QString shortTime(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

QString dateAndTime(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), u"d MMM yyyy"_s) + u", "_s +
           locale.toString(local.time(), QLocale::ShortFormat);
}

// Whole days from now until `date`, rounded down: 2.5 days ago is -3.
qint64 daysUntil(const QDateTime& date, const QDateTime& now)
{
    return qint64(std::floor(double(now.msecsTo(date)) / 86'400'000.0));
}

std::optional<QString> forecastSuffix(qint64 days)
{
    if (days > 29)
        return std::nullopt;
    return u", хватит примерно на "_s + QString::number(days) + u' ' +
           Text::plural(days, u"день"_s, u"дня"_s, u"дней"_s);
}

Issue routerIssue(const RouterState& router)
{
    Issue issue{routerKey(router.id), QString(), Level::bad, {}};
    if (router.waiting) {
        issue.level = Level::warn;
        issue.text = u"роутер "_s + router.title + u": ждёт агента"_s;
    } else {
        issue.text = u"роутер "_s + router.title + u" не в сети"_s;
    }
    if (!router.statusText.isEmpty())
        issue.facts.append(u"статус на сервере: "_s + router.statusText);
    if (!router.lastSeen.isEmpty())
        issue.facts.append(u"последний сигнал: "_s + router.lastSeen);
    if (router.agent)
        issue.facts.append(u"версия агента: "_s + *router.agent);
    if (router.vpn)
        issue.facts.append(u"VPN: "_s + *router.vpn);
    return issue;
}

Issue botIssue(const BotState& bot)
{
    Issue issue{botKey(bot.unit), u"бот "_s + bot.name + u": "_s + bot.state, Level::bad,
                {u"служба: "_s + bot.unit, u"состояние: "_s + bot.state}};
    if (bot.lastActivity)
        issue.facts.append(u"последняя активность: "_s + dateAndTime(*bot.lastActivity));
    return issue;
}

Issue backupIssue(const BackupStatus& backup)
{
    return {backup.key,
            u"бэкап "_s + backup.name + u": "_s + backup.detail,
            backup.level,
            {u"что сообщил бэкап: "_s + backup.detail,
             u"последняя удачная копия: "_s +
                 (backup.last ? dateAndTime(*backup.last) : u"нет данных"_s)}};
}

} // namespace

QList<Issue> Store::computeIssues() const
{
    const QDateTime at = now();
    QList<Issue> out;
    const auto add = [&out](QString key, QString text, Level level, QList<QString> facts = {}) {
        out.append({std::move(key), std::move(text), level, std::move(facts)});
    };

    if (configError_)
        add(configKey(), *configError_, Level::bad);

    // A read that waited its turn for descriptors and found none: its figures are old or
    // missing, which no other issue would tell.
    if (const QStringList missed = isDemo_ ? QStringList() : services.shortfalls();
        !missed.isEmpty()) {
        constexpr qsizetype named = 3;
        QString text =
            u"не хватает дескрипторов, не прочитано: "_s + missed.mid(0, named).join(u", "_s);
        if (missed.size() > named)
            text += u" и ещё "_s + QString::number(missed.size() - named);
        QList<QString> facts;
        for (const QString& what : missed)
            facts.append(u"не прочитано: "_s + what);
        add(descriptorsKey(), text, Level::warn, facts);
    }

    if (mac_) {
        if (mac_->memory.freePercent <= 14)
            add(macMemoryKey(), u"мало памяти на Mac"_s, Level::bad,
                {u"свободно: "_s + QString::number(mac_->memory.freePercent) + u'%'});
        if (!mac_->disks.isEmpty()) {
            const quint64 free = mac_->disks.first().free;
            const Level level = Health::macDisk(free);
            if (level != Level::ok)
                add(macDiskKey(), u"на Mac свободно "_s + gb(free) + u" ГБ"_s, level,
                    {u"свободно: "_s + gb(free) + u" ГБ"_s,
                     u"порог: жёлтый меньше 30 ГБ, красный меньше 15 ГБ"_s});
        }
    }

    if (vpsError_)
        add(vpsSshKey(), u"VPS: "_s + *vpsError_, Level::bad);

    if (vps_) {
        const VPSInfo& vps = *vps_;
        const QString generated = u"данные сервера: "_s + shortTime(vps.generatedAt);
        for (const ServiceState& service : vps.services)
            if (!service.ok)
                add(vpsServiceKey(service.unit), u"служба "_s + service.unit, Level::bad,
                    {u"сервер: "_s + vps.name, u"состояние systemd: "_s + service.state,
                     u"перезапусков: "_s + QString::number(service.restarts), generated});

        if (!isDemo_ && Health::vpsSnapshotStale(vps.generatedAt, at))
            add(vpsStaleKey(), u"VPS: снимок мониторинга устарел"_s, Level::warn);

        // used >= total is judged before total - used is taken: the figures are unsigned.
        const quint64 free = vps.diskTotal - std::min(vps.diskUsed, vps.diskTotal);
        const Level base = Health::vpsDisk(vps.diskUsed, vps.diskTotal);
        // The forecast as this run holds it; loading a file is not the computation's business.
        std::optional<double> days;
        if (vpsDiskForecast_)
            days = vpsDiskForecast_->daysLeft(free, at);
        Level level = base;
        std::optional<QString> suffix;
        if (days) {
            const qint64 d = qint64(std::floor(*days));
            if (d < 3)
                level = Level::bad;
            else if (d < 7)
                level = base == Level::bad ? Level::bad : Level::warn;
            suffix = forecastSuffix(d);
        }
        if (level != Level::ok)
            add(vpsDiskKey(), u"на VPS свободно "_s + gb(free) + u" ГБ"_s + suffix.value_or(QString()),
                level);

        if (Health::vpsSwap(vps.swapUsed, vps.swapTotal) != Level::ok) {
            const qint64 share = qint64(double(vps.swapUsed) / double(vps.swapTotal) * 100);
            add(vpsSwapKey(), u"подкачка VPS "_s + QString::number(share) + u'%', Level::warn);
        }

        for (auto it = vps.certificates.cbegin(); it != vps.certificates.cend(); ++it) {
            const qint64 days = daysUntil(it.value(), at);
            if (days <= 13)
                add(certificateKey(it.key()), u"SSL "_s + it.key() + u": "_s + expiryText(days),
                    Level::bad);
        }
    }

    if (sitesFailLocally()) {
        add(sitesFromHereKey(), u"сайты не открываются с этого Mac (на сервере работают)"_s,
            Level::bad);
    } else {
        for (const ProbeResult& site : sites_)
            if (!site.ok)
                add(siteKey(site.host), u"сайт "_s + site.host, Level::bad);
    }

    for (const ProbeResult& target : vpn_)
        if (!target.ok)
            add(vpnTargetKey(target.name), target.name + u" не отвечает"_s, Level::bad);

    if (vps_)
        for (const RouterState& router : vps_->routers)
            if (!router.online && (!router.portable || router.waiting))
                out.append(routerIssue(router));

    if (fleet_.loaded) {
        const auto displayName = [this](const QString& host) {
            for (const ProbeResult& target : vpn_)
                if (target.host == host)
                    return target.name;
            return host;
        };
        // The map's own order is the hosts sorted as plain strings.
        for (auto it = fleet_.nodes.cbegin(); it != fleet_.nodes.cend(); ++it)
            if (!it->missing.isEmpty())
                add(nodeServicesKey(it.key()),
                    displayName(it.key()) + u": не работает "_s + it->missing.join(u", "_s),
                    Level::bad);
        for (auto it = fleet_.nodes.cbegin(); it != fleet_.nodes.cend(); ++it)
            if (it->missing.isEmpty() && it->level() != Level::ok)
                add(nodeLoadKey(it.key()),
                    displayName(it.key()) + u": мало ресурсов"_s, Level::warn);
    }

    for (const BotState& bot : fleet_.bots)
        if (!bot.active)
            out.append(botIssue(bot));

    if (fleet_.mail) {
        for (const MailState::Port& port : fleet_.mail->ports)
            if (!port.open)
                add(mailPortKey(port.name), u"почта: "_s + port.name + u" не отвечает"_s,
                    Level::bad);
        if (const std::optional<qint64> days = fleet_.mail->certDays(at); days && *days <= 13)
            add(mailSslKey(), u"SSL почты: "_s + expiryText(*days), Level::bad);
    }

    for (const BackupStatus& backup : allBackups())
        if (backup.level != Level::ok)
            out.append(backupIssue(backup));

    for (const SyncItem& item : extras_.sync)
        if (item.state == SyncItem::State::error)
            add(syncItemKey(item.name), item.name + u": "_s + item.detail, Level::bad);
    for (const ScriptJob& job : extras_.scripts)
        if (!job.ok)
            add(scriptKey(job.name),
                u"скрипт "_s + job.name + u": "_s + job.detail.value_or(u"ошибка"_s), Level::warn);
    for (const AgentInfo& agent : extras_.agents)
        if (agent.status == AgentInfo::Status::error)
            add(agentKey(agent.id),
                u"агент "_s + agent.name + u": "_s + agent.task.value_or(u"ошибка"_s), Level::warn);
    for (const HostingAccount& account : extras_.hostings)
        if (!account.online)
            add(hostingKey(account.name), u"хостинг "_s + account.name + u" не отвечает"_s,
                Level::bad);
    if (extras_.network && !extras_.network->wanOnline)
        add(wanKey(), u"домашняя сеть: нет интернета"_s, Level::bad);

    for (const SubscriptionItem& sub : subs_)
        if (sub.daysLeft == 0 || sub.daysLeft == 1)
            add(subscriptionKey(sub.name), sub.name + u": "_s + dueText(sub.daysLeft), Level::warn);

    std::stable_sort(out.begin(), out.end(),
                     [](const Issue& a, const Issue& b) { return a.level > b.level; });
    return out;
}

QSet<QString> Store::unreportedKeys() const
{
    QSet<QString> out;
    const auto add = [&out](Read read, const QString& name = {}) {
        out.insert(readName(read, name));
    };
    if (!mac_)
        add(Read::mac);
    if (!remoteUpdated_)
        add(Read::remote);
    if (!vps_)
        add(Read::vps);
    // The first reads may lack the VPS's answer, which brings mail and bots.
    if (!fleet_.loaded || (expectsFleetData() && !fleetFetchedAt_))
        add(Read::fleet);
    // A reading of another host goes with the change (keepOwnReadings), so a host changed
    // reports afresh, as a new node does.
    if (config_ && config_->effectiveMailHost() && !fleet_.mail)
        add(Read::mail);
    for (const QString& host : configuredNodeHosts())
        if (!fleet_.nodes.contains(host))
            add(Read::node, host);
    if (!backupsRead_)
        add(Read::backups);
    if (!extrasRead_)
        add(Read::extras);
    return out;
}

std::optional<QString> Store::issueSource(const QString& key)
{
    const std::optional<KeyMatch> match = matchKey(key);
    if (!match || match->form->read == Read::none)
        return std::nullopt;
    return readName(match->form->read, match->name);
}

AlertTracker::Standing Store::standing(const QString& key) const
{
    using enum AlertTracker::Standing;
    const std::optional<KeyMatch> match = matchKey(key);
    if (!match)
        return reported;
    // Without settings nothing is known to be gone.
    if (config_) {
        const QString& name = match->name;
        bool kept = true;
        switch (match->form->thing) {
        case Thing::none:
            break;
        case Thing::site:
            kept = config_->sites.contains(name);
            break;
        case Thing::vpn:
            kept = std::ranges::any_of(config_->vpn, [&name](const AppConfig::Target& target) {
                return target.name == name;
            });
            break;
        case Thing::node:
            kept = configuredNodeHosts().contains(name);
            break;
        case Thing::bot: {
            const auto named = [&name](const AppConfig::Bot& bot) { return bot.unit == name; };
            kept = std::ranges::any_of(config_->effectiveBots(), named) ||
                   std::ranges::any_of(config_->effectiveDocker(), named);
            break;
        }
        case Thing::mail:
            kept = config_->effectiveMailHost().has_value();
            break;
        case Thing::vault:
            kept = config_->vault.has_value();
            break;
        case Thing::vps:
            break;
        }
        if (!kept)
            return removed;
    }
    if (match->form->read != Read::none &&
        unreported_.contains(readName(match->form->read, match->name)))
        return unreported;
    return reported;
}

std::optional<QString> Store::originName(const QString& key)
{
    const std::optional<KeyMatch> match = matchKey(key);
    if (!match)
        return std::nullopt;
    switch (match->form->thing) {
    case Thing::mail:
        return u"mail"_s;
    case Thing::vps:
        return u"vps"_s;
    case Thing::vault:
        return u"vault"_s;
    case Thing::vpn:
        return key;
    default:
        return std::nullopt;
    }
}

void Store::followOrigins(AlertTracker& tracker) const
{
    if (!config_)
        return;
    const QHash<QString, QString> now = origins(*config_);
    // A memory without an origin is an earlier run's, of the settings as they are now.
    tracker.entries.removeIf([&](const QHash<QString, AlertTracker::Entry>::iterator& entry) {
        const std::optional<QString> name = originName(entry.key());
        if (!name)
            return false;
        const auto was = tracker.origins.constFind(*name);
        const auto is = now.constFind(*name);
        return was != tracker.origins.cend() && is != now.cend() && *was != *is;
    });
    tracker.origins = now;
}
