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
    Issue issue{u"router."_s + router.id, QString(), Level::bad, {}};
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
    Issue issue{u"bot."_s + bot.unit, u"бот "_s + bot.name + u": "_s + bot.state, Level::bad,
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
        add(u"config"_s, *configError_, Level::bad);

    if (mac_) {
        if (mac_->memory.freePercent <= 14)
            add(u"mac.memory"_s, u"мало памяти на Mac"_s, Level::bad,
                {u"свободно: "_s + QString::number(mac_->memory.freePercent) + u'%'});
        if (!mac_->disks.isEmpty()) {
            const quint64 free = mac_->disks.first().free;
            const Level level = Health::macDisk(free);
            if (level != Level::ok)
                add(u"mac.disk"_s, u"на Mac свободно "_s + gb(free) + u" ГБ"_s, level,
                    {u"свободно: "_s + gb(free) + u" ГБ"_s,
                     u"порог: жёлтый меньше 30 ГБ, красный меньше 15 ГБ"_s});
        }
    }

    if (vpsError_)
        add(u"vps.ssh"_s, u"VPS: "_s + *vpsError_, Level::bad);

    if (vps_) {
        const VPSInfo& vps = *vps_;
        const QString generated = u"данные сервера: "_s + shortTime(vps.generatedAt);
        for (const ServiceState& service : vps.services)
            if (!service.ok)
                add(u"vps.service."_s + service.unit, u"служба "_s + service.unit, Level::bad,
                    {u"сервер: "_s + vps.name, u"состояние systemd: "_s + service.state,
                     u"перезапусков: "_s + QString::number(service.restarts), generated});

        if (!isDemo_ && Health::vpsSnapshotStale(vps.generatedAt, at))
            add(u"vps.stale"_s, u"VPS: снимок мониторинга устарел"_s, Level::warn);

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
            add(u"vps.disk"_s, u"на VPS свободно "_s + gb(free) + u" ГБ"_s + suffix.value_or(QString()),
                level);

        if (Health::vpsSwap(vps.swapUsed, vps.swapTotal) != Level::ok) {
            const qint64 share = qint64(double(vps.swapUsed) / double(vps.swapTotal) * 100);
            add(u"vps.swap"_s, u"подкачка VPS "_s + QString::number(share) + u'%', Level::warn);
        }

        for (auto it = vps.certificates.cbegin(); it != vps.certificates.cend(); ++it) {
            const qint64 days = daysUntil(it.value(), at);
            if (days <= 13)
                add(u"ssl."_s + it.key(), u"SSL "_s + it.key() + u": "_s + expiryText(days),
                    Level::bad);
        }
    }

    if (sitesFailLocally()) {
        add(u"sites.mac"_s, u"сайты не открываются с этого Mac (на сервере работают)"_s,
            Level::bad);
    } else {
        for (const ProbeResult& site : sites_)
            if (!site.ok)
                add(u"site."_s + site.host, u"сайт "_s + site.host, Level::bad);
    }

    for (const ProbeResult& target : vpn_)
        if (!target.ok)
            add(u"vpn."_s + target.name, target.name + u" не отвечает"_s, Level::bad);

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
                add(u"node."_s + it.key() + u".svc"_s,
                    displayName(it.key()) + u": не работает "_s + it->missing.join(u", "_s),
                    Level::bad);
        for (auto it = fleet_.nodes.cbegin(); it != fleet_.nodes.cend(); ++it)
            if (it->missing.isEmpty() && it->level() != Level::ok)
                add(u"node."_s + it.key() + u".load"_s,
                    displayName(it.key()) + u": мало ресурсов"_s, Level::warn);
    }

    for (const BotState& bot : fleet_.bots)
        if (!bot.active)
            out.append(botIssue(bot));

    if (fleet_.mail) {
        for (const MailState::Port& port : fleet_.mail->ports)
            if (!port.open)
                add(u"mail."_s + port.name, u"почта: "_s + port.name + u" не отвечает"_s,
                    Level::bad);
        if (const std::optional<qint64> days = fleet_.mail->certDays(at); days && *days <= 13)
            add(u"mail.ssl"_s, u"SSL почты: "_s + expiryText(*days), Level::bad);
    }

    for (const BackupStatus& backup : allBackups())
        if (backup.level != Level::ok)
            out.append(backupIssue(backup));

    for (const SyncItem& item : extras_.sync)
        if (item.state == SyncItem::State::error)
            add(u"sync."_s + item.name, item.name + u": "_s + item.detail, Level::bad);
    for (const ScriptJob& job : extras_.scripts)
        if (!job.ok)
            add(u"script."_s + job.name,
                u"скрипт "_s + job.name + u": "_s + job.detail.value_or(u"ошибка"_s), Level::warn);
    for (const AgentInfo& agent : extras_.agents)
        if (agent.status == AgentInfo::Status::error)
            add(u"agent."_s + agent.id,
                u"агент "_s + agent.name + u": "_s + agent.task.value_or(u"ошибка"_s), Level::warn);
    for (const HostingAccount& account : extras_.hostings)
        if (!account.online)
            add(u"hosting."_s + account.name, u"хостинг "_s + account.name + u" не отвечает"_s,
                Level::bad);
    if (extras_.network && !extras_.network->wanOnline)
        add(u"lan.wan"_s, u"домашняя сеть: нет интернета"_s, Level::bad);

    for (const SubscriptionItem& sub : subs_)
        if (sub.daysLeft == 0 || sub.daysLeft == 1)
            add(u"sub."_s + sub.name, sub.name + u": "_s + dueText(sub.daysLeft), Level::warn);

    std::stable_sort(out.begin(), out.end(),
                     [](const Issue& a, const Issue& b) { return a.level > b.level; });
    return out;
}

QSet<QString> Store::unreportedKeys() const
{
    QSet<QString> out;
    const auto add = [&out](std::initializer_list<QString> prefixes) {
        for (const QString& prefix : prefixes)
            out.insert(prefix);
    };
    if (!mac_)
        add({u"mac."_s});
    if (!remoteUpdated_)
        add({u"vps.ssh"_s, u"site."_s, u"vpn."_s});
    // A VPS that has not answered yet has said nothing of its services, disk, certificates,
    // routers and backup, nor whether the sites fail only from here.
    if (!vps_)
        add({u"vps.service."_s, u"vps.stale"_s, u"vps.disk"_s, u"vps.swap"_s, u"ssl."_s,
             u"router."_s, u"backup.vps"_s, u"sites.mac"_s});
    // Mail and bots come in one answer of the VPS, which the first reads may lack.
    if (!fleet_.loaded || (expectsFleetData() && !fleetFetchedAt_))
        add({u"bot."_s, u"mail."_s});
    for (const QString& host : configuredNodeHosts())
        if (!nodeFetchedAt_.contains(host))
            add({u"node."_s + host + u".svc"_s, u"node."_s + host + u".load"_s});
    if (!backupsRead_)
        add({u"backup.vault"_s, u"backup.tm"_s});
    if (!extrasRead_)
        add({u"sync."_s, u"script."_s, u"agent."_s, u"hosting."_s, u"lan.wan"_s});
    return out;
}
