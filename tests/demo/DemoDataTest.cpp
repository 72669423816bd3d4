/*
 * Checks the demo data set as a whole: besides fixed values, the parts must agree with each other.
 * Site names tie probes, spark series and certificates together, VPN hosts tie probes, node extras
 * and fleet nodes, and bot units tie fleet bots to their logs. Functions with a clock argument are
 * called with two times to show that the same time gives equal data and that dates move with it. A
 * name changed in one part therefore has to be changed in the others.
 */
#include "demo/DemoData.h"
#include "config/AgentFlow.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Two clocks a little over a day apart, so every date must move by exactly that much.
const QDateTime firstNow = QDateTime::fromSecsSinceEpoch(1'780'000'000);
// The gap is 86,400 + 3,600 + 60 + 1 seconds, so it is not a whole number of days, hours or
// minutes and rounding would show.
const QDateTime laterNow = firstNow.addSecs(90'061);

} // namespace

TEST(DemoData, SparksHoldSeventeenSeriesOfTheWave)
{
    const auto sparks = DemoData::sparks();
    EXPECT_EQ(sparks.size(), 17);
    for (auto it = sparks.cbegin(); it != sparks.cend(); ++it)
        EXPECT_EQ(it.value().size(), 60) << it.key().toStdString();

    const QList<QString>& sites = DemoData::sites();
    ASSERT_EQ(sites.size(), 5);
    // Exact samples of the generated wave; a change to its formula or to the key names needs new
    // numbers here.
    const struct {
        QString key;
        int index;
        double value;
    } points[] = {
        {u"mac.mem"_s, 0, 62.0},
        {u"mac.cpu"_s, 7, 40.322585230702536},
        {u"vps.cpu"_s, 59, 14.870737162653523},
        {u"site."_s + sites[3] + u".ms"_s, 30, 320.4179468635906},
    };
    for (const auto& p : points) {
        ASSERT_TRUE(sparks.contains(p.key)) << p.key.toStdString();
        // The tolerance allows for floating-point rounding, not for a different formula.
        EXPECT_NEAR(sparks[p.key][p.index], p.value, 1e-9) << p.key.toStdString();
    }

    // The "up" series hold 1 or 0. Only the site at index 2 goes down, for samples 20 to 22.
    for (qsizetype k = 0; k < sites.size(); ++k) {
        const QList<double> up = sparks.value(u"site."_s + sites[k] + u".up"_s);
        ASSERT_EQ(up.size(), 60);
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(up[i], k == 2 && i >= 20 && i <= 22 ? 0.0 : 1.0) << k << " " << i;
    }
    EXPECT_EQ(QSet<QString>(sites.begin(), sites.end()).size(), 5);
    for (const QString& site : sites)
        EXPECT_TRUE(site.endsWith(u".example.org"_s));
}

TEST(DemoData, LocalBackupsUseUnprefixedKeysAndMoveWithNow)
{
    for (const QDateTime& now : {firstNow, laterNow}) {
        const QList<BackupStatus> backups = DemoData::localBackups(now);
        ASSERT_EQ(backups.size(), 2);
        EXPECT_EQ(backups[0].key, u"vault"_s);
        EXPECT_EQ(backups[1].key, u"tm"_s);
        // Backups lie 7 hours and 26 hours before now.
        EXPECT_EQ(backups[0].last, now.addSecs(-25'200));
        EXPECT_EQ(backups[1].last, now.addSecs(-93'600));
        EXPECT_EQ(backups, DemoData::localBackups(now));
    }
}

TEST(DemoData, FixedMembersRepeat)
{
    const MacSnapshot mac = DemoData::mac();
    EXPECT_EQ(mac, DemoData::mac());
    EXPECT_EQ(mac.apps.size(), 12);
    EXPECT_EQ(mac.apps.front().name, u"Xcode"_s);
    EXPECT_EQ(mac.memory.total, quint64(16) << 30);
    EXPECT_EQ(mac.disks.front().path, u"/"_s);
    // The list has to be one shared object, since callers get a reference to it.
    EXPECT_EQ(&DemoData::sites(), &DemoData::sites());

    for (const QDateTime& now : {firstNow, laterNow}) {
        const QList<AILimit> ai = DemoData::ai(now);
        ASSERT_EQ(ai.size(), 2);
        EXPECT_EQ(ai[0].name, u"Claude"_s);
        EXPECT_EQ(ai[1].name, u"Codex"_s);
        EXPECT_EQ(ai[0].asOf, now);
        // The second window of the second limit resets two days (172,800 s) after now.
        EXPECT_EQ(ai[1].windows[1].resetsAt, now.addSecs(172'800));
        EXPECT_DOUBLE_EQ(ai[1].maxUsed(), 0.58);
    }
}

TEST(DemoData, ProbesAndSeriesNameTheSameHosts)
{
    const QList<QString>& sites = DemoData::sites();
    const QList<ProbeResult> siteProbes = DemoData::siteProbes();
    ASSERT_EQ(siteProbes.size(), 5);
    for (qsizetype k = 0; k < 5; ++k) {
        EXPECT_EQ(siteProbes[k].host, sites[k]);
        EXPECT_EQ(siteProbes[k].name, sites[k]);
        // Response times rise by 37 per site: 180, 217, 254, 291 and 328.
        EXPECT_EQ(siteProbes[k].ms, 180 + 37 * k);
    }

    const auto sparks = DemoData::sparks();
    const QList<ProbeResult> vpn = DemoData::vpn();
    const ModuleExtras extras = DemoData::extras(firstNow);
    ASSERT_EQ(vpn.size(), 3);
    QSet<QString> vpnHosts;
    for (const ProbeResult& probe : vpn) {
        vpnHosts.insert(probe.host);
        EXPECT_TRUE(probe.ok);
        EXPECT_FALSE(probe.code);
        EXPECT_TRUE(sparks.contains(u"vpn."_s + probe.host)) << probe.host.toStdString();
        EXPECT_TRUE(probe.host.endsWith(u".example.net"_s));
    }
    // The keys are kept in a variable so that begin() and end() belong to the same list; two
    // separate keys() calls would give iterators into different temporaries.
    const auto extraHosts = extras.vpnNodes.keys();
    EXPECT_EQ(QSet<QString>(extraHosts.begin(), extraHosts.end()), vpnHosts);
    // Each node repeats its host inside the record, so key and field must be kept equal.
    for (auto it = extras.vpnNodes.cbegin(); it != extras.vpnNodes.cend(); ++it)
        EXPECT_EQ(it.key(), it.value().host);
}

TEST(DemoData, ExtrasFillEveryFeed)
{
    const ModuleExtras e = DemoData::extras(firstNow);
    // ASSERT, because network is dereferenced below.
    ASSERT_TRUE(e.specs && e.network);
    EXPECT_EQ(e.sync.size(), 3);
    EXPECT_EQ(e.vpnNodes.size(), 3);
    EXPECT_EQ(e.hostings.size(), 2);
    EXPECT_EQ(e.network->devices.size(), 8);
    EXPECT_EQ(e.folders.size(), 7);
    EXPECT_EQ(e.scripts.size(), 4);
    EXPECT_EQ(e.mailboxes.size(), 4);
    EXPECT_EQ(e.mailSessions.size(), 4);
    EXPECT_EQ(e.quotas.size(), 4);
    EXPECT_EQ(e.agents.size(), 8);

    // Sizes must fall strictly, so two folders of equal size would fail as well.
    for (qsizetype i = 1; i < e.folders.size(); ++i)
        EXPECT_GT(e.folders[i - 1].size, e.folders[i].size) << i;

    const auto units = e.botLogs.keys();
    EXPECT_EQ(QSet<QString>(units.begin(), units.end()),
              (QSet<QString>{u"demo-calendar"_s, u"demo-notes"_s, u"demo-support"_s}));
    for (const QList<LogLine>& lines : e.botLogs)
        EXPECT_EQ(lines.size(), 3);

    // Every mail session belongs to one of the mailboxes.
    QSet<QString> addresses;
    for (const Mailbox& box : e.mailboxes)
        addresses.insert(box.address);
    for (const MailSession& session : e.mailSessions)
        EXPECT_TRUE(addresses.contains(session.mailbox)) << session.mailbox.toStdString();

    // Of the eight agents, five form the single chain, in exactly this order, and the other three
    // belong to none. Changing how the demo agents hand work on can change this list.
    const auto chains = AgentFlow::chains(e.agents);
    ASSERT_EQ(chains.size(), 1);
    QStringList ids;
    for (const AgentInfo& agent : chains.front())
        ids.append(agent.id);
    EXPECT_EQ(ids, (QStringList{u"manager"_s, u"scout"_s, u"editor"_s, u"tester"_s, u"comms"_s}));
}

TEST(DemoData, ExtrasMoveWithNow)
{
    const ModuleExtras first = DemoData::extras(firstNow);
    EXPECT_EQ(first, DemoData::extras(firstNow));
    const ModuleExtras later = DemoData::extras(laterNow);
    EXPECT_NE(first, later);
    // 90,061 seconds; each date sampled below must move by exactly this amount.
    const qint64 shift = firstNow.secsTo(laterNow);
    EXPECT_EQ(first.sync[0].last->secsTo(*later.sync[0].last), shift);
    EXPECT_EQ(first.hostings[1].paidUntil->secsTo(*later.hostings[1].paidUntil), shift);
    EXPECT_EQ(first.network->devices[5].lastSeen->secsTo(*later.network->devices[5].lastSeen),
              shift);
    EXPECT_EQ(first.agents[3].log[0].at.secsTo(later.agents[3].log[0].at), shift);
    // Measured from the clock to the reset: 16 days is 1,382,400 seconds.
    EXPECT_EQ(firstNow.secsTo(*first.quotas[0].resets), 16 * 86'400);
}

TEST(DemoData, VpsNamesTheSitesAndItsBackupKey)
{
    for (const QDateTime& now : {firstNow, laterNow}) {
        const VPSInfo vps = DemoData::vps(now);
        // The snapshot is dated 12 seconds before it was fetched, so the two times are distinct.
        EXPECT_EQ(vps.generatedAt, now.addSecs(-12));
        EXPECT_EQ(vps.fetchedAt, now);
        EXPECT_EQ(vps.services.size(), 8);
        const QList<QString>& sites = DemoData::sites();
        ASSERT_EQ(vps.certificates.size(), 5);
        // Certificates expire 40, 49, 58, 67 and 76 days after now, following the order of the
        // site list.
        for (qsizetype k = 0; k < 5; ++k)
            EXPECT_EQ(vps.certificates.value(sites[k]), now.addSecs((40 + 9 * k) * 86'400))
                << sites[k].toStdString();
        ASSERT_TRUE(vps.backup);
        // The keys of the local backups are "vault" and "tm", so "vps" does not clash with them.
        EXPECT_EQ(vps.backup->key, u"vps"_s);
        EXPECT_EQ(vps.backup->last, now.addSecs(-32'400));
        ASSERT_EQ(vps.routers.size(), 3);
        // The third router was last heard from 3 hours before now and carries no ping value.
        EXPECT_EQ(vps.routers[2].heartbeat, now.addSecs(-10'800));
        EXPECT_FALSE(vps.routers[2].ping);
    }
}

TEST(DemoData, FleetSharesNodeHostsAndBotUnits)
{
    const FleetSnapshot fleet = DemoData::fleet(firstNow);
    EXPECT_EQ(fleet, DemoData::fleet(firstNow));
    EXPECT_TRUE(fleet.loaded);
    EXPECT_EQ(fleet.fetchedAt, firstNow);
    ASSERT_TRUE(fleet.mail);
    // certDays counts from the time passed in, so the same clock must be used here as for building
    // the fleet.
    EXPECT_EQ(fleet.mail->certDays(firstNow), 70);
    EXPECT_EQ(fleet.mail->ports.size(), 4);

    QSet<QString> vpnHosts;
    for (const ProbeResult& probe : DemoData::vpn())
        vpnHosts.insert(probe.host);
    const auto nodeHosts = fleet.nodes.keys();
    EXPECT_EQ(QSet<QString>(nodeHosts.begin(), nodeHosts.end()), vpnHosts);

    const auto logged = DemoData::extras(firstNow).botLogs.keys();
    QSet<QString> units;
    for (const BotState& bot : fleet.bots)
        units.insert(bot.unit);
    // Logs are looked up by unit, so a bot added to the fleet needs a log entry under the same
    // unit, and the other way round.
    EXPECT_EQ(units, QSet<QString>(logged.begin(), logged.end()));

    const FleetSnapshot later = DemoData::fleet(laterNow);
    EXPECT_EQ(later.mail->certExpires, laterNow.addSecs(70 * 86'400));
    // The last activity of this bot is 4 hours (14,400 s) before the clock.
    EXPECT_EQ(later.bots[1].lastActivity, laterNow.addSecs(-14'400));
}

TEST(DemoData, OnlyTheDomainIsNotMonthly)
{
    for (const QDateTime& now : {firstNow, laterNow}) {
        const QList<SubscriptionItem> subs = DemoData::subs(now);
        ASSERT_EQ(subs.size(), 5);
        for (const SubscriptionItem& item : subs) {
            SCOPED_TRACE(item.name.toStdString());
            EXPECT_EQ(item.monthly, item.name != u"Домен"_s);
            // Ties two fields together: next must lie exactly daysLeft whole days after now. For
            // the last item that is 64 days, or 5,529,600 seconds.
            EXPECT_EQ(now.secsTo(item.next), item.daysLeft * 86'400);
            EXPECT_EQ(item.pay, u"карта"_s);
        }
        EXPECT_EQ(subs.back().daysLeft, 64);
    }
}
