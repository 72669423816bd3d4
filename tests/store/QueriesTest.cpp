/*
 * Feeds hand-made readings straight into a Store and compares the answers it derives from them:
 * severity, issue texts, staleness, backup order, plurals in the summary, uptime. The apply and
 * merge calls stand in for finished reads, so their order is part of each case, and table-driven
 * tests call make() per row where an earlier row's state would otherwise carry over. The test
 * clock in world supplies the times, which lets ages and the demonstration data be compared
 * exactly. The last two tests also cover switching the default input and a slow read that ends
 * after loadDemo().
 */
#include "StoreFixture.h"

#include "demo/DemoData.h"

using namespace Qt::StringLiterals;

namespace {

class QueriesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The config goes in before make(), with an empty site list, so the sites in these tests
        // come from applySites() alone.
        writeConfig({}, "[]");
        make();
    }
};

ProbeResult site(const QString& host, bool ok)
{
    return {host, host, ok};
}

// Routers made here share the id "r"; the summary tests count them by state and depend on no
// distinct ids.
RouterState router(bool online, bool portable, bool waiting)
{
    RouterState r;
    r.id = u"r"_s;
    r.online = online;
    r.portable = portable;
    r.waiting = waiting;
    return r;
}

} // namespace

TEST_F(QueriesTest, LevelsTextsAndTheExhaustedLimit)
{
    EXPECT_EQ(store->worstLevel(), Level::ok);
    EXPECT_TRUE(store->issueTexts().isEmpty());
    ModuleExtras extras;
    ScriptJob job;
    job.name = u"чистка"_s;
    extras.scripts = {job};
    store->applyExtras(extras);
    EXPECT_EQ(store->worstLevel(), Level::warn);
    store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}});
    EXPECT_EQ(store->worstLevel(), Level::bad);
    // The unreachable VPN target comes first although the script was applied earlier: the bad
    // issue precedes the warning.
    EXPECT_EQ(store->issueTexts(),
              (QList<QString>{u"Нидерланды не отвечает"_s, u"скрипт чистка: ошибка"_s}));

    const auto limit = [](const QString& name, QList<std::optional<double>> used) {
        AILimit l{name};
        for (const std::optional<double>& u : used)
            l.windows.append({u"окно"_s, u});
        return l;
    };
    // A use of 1 or more is exhausted, and the first such entry in list order wins. One full
    // window is enough for Codex (0.2 and 1), while Antigravity with 1 and 0.3 is not reported. A
    // window of unknown use does not count as full.
    const struct {
        QList<AILimit> ai;
        std::optional<QString> want;
    } cases[] = {
        {{}, std::nullopt},
        {{limit(u"Claude"_s, {0.5}), limit(u"Codex"_s, {0.9, std::nullopt}),
          limit(u"Antigravity"_s, {1, 0.3})},
         std::nullopt},
        {{limit(u"Claude"_s, {0.5}), limit(u"Codex"_s, {0.2, 1}), limit(u"Antigravity"_s, {1, 1})},
         u"Codex"_s},
        {{limit(u"Claude"_s, {1.2}), limit(u"Codex"_s, {1}), limit(u"Antigravity"_s, {1})},
         u"Claude"_s},
    };
    for (const auto& c : cases) {
        store->applyAI(c.ai);
        const std::optional<AILimit> got = store->exhaustedLimit();
        EXPECT_EQ(got ? std::optional<QString>(got->name) : std::nullopt, c.want);
    }
}

TEST_F(QueriesTest, StaleVPSAndSitesThatFailOnlyHere)
{
    // VPS data is stale only when a failure follows an answer; a failure with nothing fetched
    // before, as in the first row, is not. Sites fail locally when at least two are known, none
    // answers and the VPS data is fresh: one failed site, one working site among three, or a stale
    // or absent VPS each gives false.
    const struct {
        QList<ProbeResult> sites;
        bool vps;
        bool failed;
        bool stale, locally;
    } cases[] = {
        {{}, false, true, false, false},
        {{site(u"a"_s, false), site(u"b"_s, false)}, true, false, false, true},
        {{site(u"a"_s, false), site(u"b"_s, false)}, true, true, true, false},
        {{site(u"a"_s, false), site(u"b"_s, false)}, false, false, false, false},
        {{site(u"a"_s, false)}, true, false, false, false},
        {{site(u"a"_s, false), site(u"b"_s, true), site(u"c"_s, false)}, true, false, false, false},
    };
    for (const auto& c : cases) {
        make();
        if (c.vps)
            store->applyVPS(VPSInfo());
        // Must come after the successful apply above: the row with both flags set needs an answer
        // that then goes stale.
        if (c.failed)
            store->applyVPS(std::unexpected(RemoteCollector::VPSError::ssh));
        store->applySites(c.sites);
        // Works because c is a reference into the array; with a copy the subtraction would be
        // meaningless.
        const int row = int(&c - cases);
        EXPECT_EQ(store->vpsStale(), c.stale) << row;
        EXPECT_EQ(store->sitesFailLocally(), c.locally) << row;
    }
}

TEST_F(QueriesTest, BackupsInTheirOrderAndNodeAges)
{
    const BackupStatus vault{u"backup.vault"_s, u"Vault"_s};
    const BackupStatus tm{u"backup.tm"_s, u"Time Machine"_s};
    const BackupStatus server{u"backup.vps"_s, u"сервер"_s};
    store->applyBackups({tm, vault});
    // Applied as tm, vault but returned as vault, tm: the query sets the order, not the caller.
    // The server's backup, which arrives with the VPS data, goes between them.
    EXPECT_EQ(store->allBackups(), (QList<BackupStatus>{vault, tm}));
    VPSInfo v;
    store->applyVPS(v);
    EXPECT_EQ(store->allBackups(), (QList<BackupStatus>{vault, tm}));
    v.backup = server;
    store->applyVPS(v);
    EXPECT_EQ(store->allBackups(), (QList<BackupStatus>{vault, server, tm}));
    // A new local list replaces the old one, so vault disappears, while the server entry stays
    // because it comes from the VPS reading.
    store->applyBackups({tm});
    EXPECT_EQ(store->allBackups(), (QList<BackupStatus>{server, tm}));

    writeConfig("\"nodes\": {\"n1\": [], \"n2\": []}", "[]");
    store->reloadConfig();
    FleetSnapshot first;
    first.loaded = true;
    first.nodes = {{u"n1"_s, {u"n1"_s}}, {u"n2"_s, {u"n2"_s}}};
    store->mergeFleet(first);
    const QDateTime answered = world.now();
    world.advance(90);
    FleetSnapshot second = first;
    second.nodes.remove(u"n1"_s);
    store->mergeFleet(second);
    // The age runs from the last snapshot that held n1. Counted from the second merge, 90 seconds
    // later, it would be 210 instead of 300.
    EXPECT_EQ(store->nodeStaleAge(u"n1"_s, answered.addSecs(300)), 300);
    EXPECT_FALSE(store->nodeStaleAge(u"n2"_s, answered.addSecs(300))); // answered, not stale
    EXPECT_FALSE(store->nodeStaleAge(u"n9"_s, answered.addSecs(300)));
}

TEST_F(QueriesTest, SummaryLineCountsWithRussianPlurals)
{
    const auto sites = [](int total, int down) {
        QList<ProbeResult> list;
        // The first `down` sites fail: with 5 and 1 only s0 does, which the summary shows as 4 of
        // 5.
        for (int i = 0; i < total; ++i)
            list.append(site(u"s"_s + QString::number(i), i >= down));
        return list;
    };
    const auto bots = [](int total) {
        QList<BotState> list;
        for (int i = 0; i < total; ++i)
            list.append({u"b"_s, u"b"_s + QString::number(i), true});
        return list;
    };
    const auto routers = [](int total) {
        QList<RouterState> list;
        for (int i = 0; i < total; ++i)
            list.append(router(i % 2 == 0, true, false)); // online, or portable and unplugged
        return list;
    };
    // The counts pick out the plural forms: 21 takes the singular, 22 the form for two, while 11,
    // 12 and 14 take the same form as 5 despite their last digits. Parts with nothing to count are
    // left out, and with no parts at all there is no line. Once something fails, only the failing
    // parts are named.
    const struct {
        int sites, sitesDown, bots, routers;
        bool mail;
        std::optional<QString> want;
    } cases[] = {
        {0, 0, 0, 0, false, std::nullopt},
        {5, 0, 3, 21, true, u"5 сайтов, 3 бота, 21 роутер, почта: всё в порядке"_s},
        {5, 1, 3, 21, true, u"Не в порядке: сайты 4 из 5"_s},
        {11, 0, 12, 14, false, u"11 сайтов, 12 ботов, 14 роутеров: всё в порядке"_s},
        {22, 0, 1, 2, false, u"22 сайта, 1 бот, 2 роутера: всё в порядке"_s},
        {0, 0, 0, 0, true, u"почта: всё в порядке"_s},
    };
    for (const auto& c : cases) {
        make();
        store->applySites(sites(c.sites, c.sitesDown));
        FleetSnapshot fleet;
        fleet.bots = bots(c.bots);
        if (c.mail)
            fleet.mail = MailState{u"mx"_s, 200, {{u"SMTP"_s, true}, {u"IMAP"_s, true}}};
        store->mergeFleet(fleet);
        VPSInfo v;
        v.routers = routers(c.routers);
        store->applyVPS(v);
        EXPECT_EQ(store->summaryLine(), c.want) << c.sites << " " << c.bots << " " << c.routers;
    }

    // Failing parts in their order, with the mail ports last.
    make();
    store->applySites(sites(2, 2));
    FleetSnapshot fleet;
    fleet.bots = bots(3);
    fleet.bots[1].active = false;
    fleet.mail = MailState{u"mx"_s, 200, {{u"SMTP"_s, false}, {u"IMAP"_s, true}}};
    store->mergeFleet(fleet);
    VPSInfo v;
    // The first router is portable and offline like the odd ones above, but it is also waiting,
    // and that makes it count as failing.
    v.routers = {router(false, true, true), router(true, false, false)};
    store->applyVPS(v);
    EXPECT_EQ(store->summaryLine(),
              u"Не в порядке: сайты 0 из 2, боты 2 из 3, роутеры 1 из 2, порты почты 1 из 2"_s);
}

TEST_F(QueriesTest, SiteUptimeFromItsSparkline)
{
    EXPECT_FALSE(store->siteUptime(u"a.test"_s));
    const bool answers[] = {true, true, false, true};
    for (bool ok : answers) {
        world.advance(60);
        store->recordHistory(u"site.a.test.up"_s, ok ? 1 : 0);
    }
    // Three answers out of four points give 0.75; a host without history has no uptime at all,
    // rather than zero.
    EXPECT_EQ(store->siteUptime(u"a.test"_s), 0.75);
    EXPECT_FALSE(store->siteUptime(u"b.test"_s));
}

TEST_F(QueriesTest, SwitchingTheDefaultInputReadsItBackAndLogsIt)
{
    store->setStationDefaultInput(true);
    EXPECT_TRUE(store->stationIsDefaultInput());
    // From here the switch fails, so the Store must keep reporting what it reads back, not what
    // was asked for. The failed attempt is still called and logged.
    world.mic->switchWorks = false;
    store->setStationDefaultInput(false);
    EXPECT_TRUE(store->stationIsDefaultInput());
    EXPECT_EQ(micCalls(), (QStringList{u"use on BlackHole 2ch"_s, u"use off BlackHole 2ch"_s}));
    EXPECT_EQ(world.micLog,
              (QStringList{u"вход по умолчанию = Станция: true, успех true, сейчас true"_s,
                           u"вход по умолчанию = Станция: false, успех false, сейчас true"_s}));
}

TEST_F(QueriesTest, DemonstrationDataGivesTheSameIssuesEveryTime)
{
    store->loadDemo();
    const QList<Issue> first = store->issues();
    EXPECT_TRUE(store->isDemo());
    EXPECT_FALSE(store->hasStation());
    EXPECT_FALSE(store->hasTelegram());
    EXPECT_TRUE(store->mac());
    EXPECT_EQ(store->vpsFetchedAt(), world.now());
    EXPECT_EQ(store->remoteUpdated(), world.now().addSecs(-12));
    EXPECT_EQ(store->mic(), (StationMicControl::Status{StationMicControl::State::idle, -120.0, {}}));
    EXPECT_TRUE(store->stationIsDefaultInput());
    EXPECT_TRUE(store->fleet().loaded);
    EXPECT_EQ(store->ai().size(), DemoData::ai(world.now()).size());
    EXPECT_FALSE(first.isEmpty());
    // The stored list must equal one computed afresh from the same data.
    EXPECT_EQ(first, store->computeIssues());

    // A read started before the demonstration data does not cover it when it ends.
    std::shared_ptr<Gate> slow = world.hold(u"tm"_s, world.count(u"tm"_s) + 1);
    make();
    ASSERT_TRUE(waitFor([&] { return world.count(u"tm"_s) == 2; }));
    store->loadDemo();
    slow->open();
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_EQ(store->localBackups(), DemoData::localBackups(world.now()));
    EXPECT_EQ(store->issues(), first);

    // Another Store, another file state, the same moment: the same list.
    world.advance(3600);
    store->recordVPSDisk(*store->vps());
    make();
    world.advance(-3600);
    store->loadDemo();
    EXPECT_EQ(store->issues(), first);
}
