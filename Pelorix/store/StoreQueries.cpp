/*
 * Answers questions about the readings Store already holds, computing each answer on demand and
 * caching nothing. Some answers work on the finished issue list, while sitesFailLocally and
 * allBackups go the other way and feed computeIssues. The two methods that are not const change
 * members first and report the changed fields through touch afterwards. loadDemo goes furthest: it
 * swaps nearly every reading for demonstration data, then publishes issues from it.
 */
#include "store/Store.h"

#include "collectors/Uptime.h"
#include "common/SummaryPart.h"
#include "common/Text.h"
#include "demo/DemoData.h"
#include "health/Health.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString stationDevice = u"BlackHole 2ch"_s;

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// The noun agrees with the total, not with the working count: 3 of 5 sites up is labelled with the
// form for 5.
SummaryPart part(int ok, int total, const QString& one, const QString& few, const QString& many,
                 const QString& name)
{
    return {ok, total, QString::number(total) + u' ' + Text::plural(total, one, few, many), name};
}

} // namespace

Level Store::worstLevel() const
{
    // An empty issue list gives Level::ok. The comparison relies on Level being ordered by
    // severity, as the sort in computeIssues does.
    Level worst = Level::ok;
    for (const Issue& issue : issues_)
        worst = std::max(worst, issue.level);
    return worst;
}

QList<QString> Store::issueTexts() const
{
    QList<QString> texts;
    texts.reserve(issues_.size());
    for (const Issue& issue : issues_)
        texts.append(issue.text);
    return texts;
}

std::optional<AILimit> Store::exhaustedLimit() const
{
    // The first exhausted limit in the order of ai_ wins, even if later ones are exhausted too.
    for (const AILimit& limit : ai_)
        if (Health::aiExhausted(limit))
            return limit;
    return std::nullopt;
}

bool Store::vpsStale() const
{
    // A failed read together with a kept snapshot: the figures are there but old. An error with no
    // snapshot is not stale.
    return vpsError_ && vps_;
}

bool Store::sitesFailLocally() const
{
    // One failing site is no evidence of a local fault, so at least two are required; the size
    // test also stops none_of from being true for an empty list. A VPS reading without an error
    // shows that the network here still reaches something. When this holds, computeIssues raises
    // one shared issue in place of one per site.
    return sites_.size() >= 2 &&
           std::none_of(sites_.begin(), sites_.end(), [](const ProbeResult& p) { return p.ok; }) &&
           vps_ && !vpsError_;
}

std::optional<double> Store::nodeStaleAge(const QString& host, const QDateTime& now) const
{
    const auto answered = nodeFetchedAt_.constFind(host);
    // A stale host that has never answered has no age to give, so it yields none, just as a fresh
    // host does.
    if (!staleNodes_.contains(host) || answered == nodeFetchedAt_.cend())
        return std::nullopt;
    // Milliseconds become fractional seconds: 90500 gives 90.5.
    return double(answered->msecsTo(now)) / 1000;
}

QList<BackupStatus> Store::allBackups() const
{
    // The order is fixed: vault, then the VPS's own backup, then the other local ones. It reaches
    // the issue list, where the stable sort keeps it among issues of equal level.
    QList<BackupStatus> all;
    for (const BackupStatus& backup : localBackups_)
        if (backup.key == u"backup.vault")
            all.append(backup);
    if (vps_ && vps_->backup)
        all.append(*vps_->backup);
    for (const BackupStatus& backup : localBackups_)
        if (backup.key != u"backup.vault")
            all.append(backup);
    return all;
}

std::optional<QString> Store::summaryLine() const
{
    const auto count = [](const auto& list, const auto& good) {
        return int(std::count_if(list.begin(), list.end(), good));
    };
    // Without a VPS reading the routers count as 0 of 0.
    const QList<RouterState> routers = vps_ ? vps_->routers : QList<RouterState>();
    QList<SummaryPart> parts{
        part(count(sites_, [](const ProbeResult& p) { return p.ok; }), int(sites_.size()),
             u"сайт"_s, u"сайта"_s, u"сайтов"_s, u"сайты"_s),
        part(count(fleet_.bots, [](const BotState& b) { return b.active; }),
             int(fleet_.bots.size()), u"бот"_s, u"бота"_s, u"ботов"_s, u"боты"_s),
        part(count(routers,
                   [](const RouterState& r) { return r.online || (r.portable && !r.waiting); }),
             int(routers.size()), u"роутер"_s, u"роутера"_s, u"роутеров"_s, u"роутеры"_s),
    };
    if (fleet_.mail) {
        // Built without part() because its label is a bare word with no number in it.
        const QList<MailState::Port>& ports = fleet_.mail->ports;
        parts.append({count(ports, [](const MailState::Port& p) { return p.open; }),
                      int(ports.size()), u"почта"_s, u"порты почты"_s});
    }
    return SummaryPart::line(parts);
}

std::optional<double> Store::siteUptime(const QString& host) const
{
    // The key must match the one the series is stored under: host "a.b" is looked up as
    // "site.a.b.up".
    return Uptime::ratio(sparks_.value(u"site."_s + host + u".up"_s));
}

void Store::setStationDefaultInput(bool on)
{
    const bool success = stationMic_->useStationAsDefaultInput(on, stationDevice);
    // The state is read back from the system rather than taken from `on`, so a refused switch
    // leaves the field showing the actual input.
    stationIsDefaultInput_ = stationMic_->isStationDefaultInput(stationDevice);
    touch(Field::stationIsDefaultInput);
    services.micLog(u"вход по умолчанию = Станция: "_s + boolText(on) + u", успех "_s +
                    boolText(success) + u", сейчас "_s + boolText(stationIsDefaultInput_));
}

void Store::loadDemo()
{
    // One moment serves all the time-based demo data, so ages and dates agree with each other.
    const QDateTime at = now();
    // A backups or extras read under way would cover the demonstration values when it ends.
    ++backupsRun;
    ++extrasRun;
    // computeIssues skips the descriptor and stale snapshot checks while this is set, so it must
    // be set before issues are published.
    isDemo_ = true;
    hasStation_ = false;
    // Also keeps sendAlerts from sending anything about invented issues.
    hasTelegram_ = false;
    mac_ = DemoData::mac();
    vps_ = DemoData::vps(at);
    vpsError_.reset();
    vpsFetchedAt_ = at;
    sites_ = DemoData::siteProbes();
    vpn_ = DemoData::vpn();
    subs_ = DemoData::subs(at);
    ai_ = DemoData::ai(at);
    localBackups_ = DemoData::localBackups(at);
    fleet_ = DemoData::fleet(at);
    fleetFetchedAt_ = at;
    sparks_ = DemoData::sparks();
    extras_ = DemoData::extras(at);
    remoteUpdated_ = at.addSecs(-12);
    mic_ = StationMicControl::Status{StationMicControl::State::idle, -120.0, QString()};
    stationIsDefaultInput_ = true;
    touch(Field::isDemo | Field::hasStation | Field::hasTelegram | Field::mac | Field::vps |
          Field::vpsError | Field::vpsFetchedAt | Field::sites | Field::vpn | Field::subs |
          Field::ai | Field::localBackups | Field::fleet | Field::fleetFetchedAt | Field::sparks |
          Field::extras | Field::remoteUpdated | Field::mic | Field::stationIsDefaultInput);
    // Comes last because issues are derived from the readings assigned above.
    publishIssues();
}
