// The alert road across a restart, as the application runs it: a started Store, its memory in
// alerts-state.json, its messages sent through the Telegram client to a local Bot API server
// that records every one. The clock is the test's, so the confirm delay and the cooldown pass
// at once.
#include "StoreFixture.h"

#include "support/HttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>

using namespace Qt::StringLiterals;

namespace {

// What the fleet reports: a failed bot, two closed mail ports, a node without its nginx.
const QStringList fleetKeys{u"bot.digest"_s, u"mail.SMTP 587"_s, u"mail.IMAP"_s,
                            u"node.nl.test.svc"_s};

// Telegram, the mail host, one bot, one node.
const QByteArray watchingAll =
    "\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}, \"mail_host\": \"mx.test\", \"bots\": "
    "{\"units\": [{\"unit\": \"digest\", \"name\": \"Дайджест\"}]}, \"nodes\": {\"nl.test\": "
    "[\"nginx\"]}";

class RestartAlertsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        TelegramAlerts::setBaseAddressForTests(server.baseUrl());
        home.write(u"bot/.env"_s, "BOT_TOKEN=123:abc\n");
        writeConfig(watchingAll);
        std::lock_guard hold(world.lock);
        for (const QString& host : {u"a.test"_s, u"b.test"_s})
            world.sites.insert(host, {host, host, true, 200, 5});
        world.vpn.insert(u"nl.test"_s, {u"Нидерланды"_s, u"nl.test"_s, true, std::nullopt, 5});
        world.vpn.insert(u"fi.test"_s, {u"Финляндия"_s, u"fi.test"_s, true, std::nullopt, 5});
        world.fleet.bots = {{u"Дайджест"_s, u"digest"_s, false, u"failed"_s, std::nullopt}};
        world.fleet.mail = MailState{u"mx.test"_s, 200,
                                     {{u"HTTPS"_s, true}, {u"SMTP"_s, true},
                                      {u"SMTP 587"_s, false}, {u"IMAP"_s, false}},
                                     std::nullopt};
        world.fleet.nodes = {{u"nl.test"_s, NodeState{u"nl.test"_s, 5, 20, 30, {u"nginx"_s}}}};
    }
    void TearDown() override
    {
        StoreTest::TearDown();
        TelegramAlerts::setBaseAddressForTests(u"https://api.telegram.org"_s);
    }

    // One run of the program: a Store that loads the saved memory and starts.
    void launch(bool alertsOn)
    {
        store.reset();
        defaults->setValue(u"telegramAlerts"_s, alertsOn);
        Store::Services s = services();
        const Store::Services live = Store::Services::live();
        s.telegram = live.telegram;
        s.loadAlerts = live.loadAlerts;
        s.saveAlerts = live.saveAlerts;
        store = std::make_unique<Store>(std::move(s));
        store->start();
    }
    // Until the first remote refresh and its alert road are over and every read but the
    // fleet's is back.
    void started()
    {
        ASSERT_TRUE(waitFor(
            [this] {
                return store->remoteUpdated() && !store->remoteBusy() && store->mac() &&
                       !store->localBackups().isEmpty() && store->extras().specs;
            },
            15000));
        settle();
    }
    void fleetRead()
    {
        ASSERT_TRUE(waitFor([this] { return store->fleet().loaded && !store->fleetBusy(); }));
        settle();
    }
    // A remote refresh with its alert road, `seconds` later.
    void refreshAfter(double seconds)
    {
        world.advance(seconds);
        QFuture<void> run = store->refreshRemote();
        ASSERT_TRUE(waitFor([&] { return run.isFinished(); }, 15000));
    }
    // The run's reads back, then its alert roads until the confirm delay has passed.
    void readPastTheConfirmDelay()
    {
        fleetRead();
        started();
        refreshAfter(0);
        refreshAfter(121);
    }
    // The texts the Bot API server received.
    QStringList sent()
    {
        QStringList texts;
        for (const HttpServer::Request& request : server.requests())
            texts.append(QJsonDocument::fromJson(request.body).object().value(u"text").toString());
        return texts;
    }
    // The memory as alerts-state.json holds it.
    AlertTracker::Entry saved(const QString& key)
    {
        const std::optional<AlertTracker> file = TelegramAlerts::loadState();
        EXPECT_TRUE(file);
        return file ? file->entries.value(key) : AlertTracker::Entry();
    }
    void setFleet(const std::function<void(FleetSnapshot&)>& change)
    {
        std::lock_guard hold(world.lock);
        change(world.fleet);
    }

    HttpServer server;
};

} // namespace

TEST_F(RestartAlertsTest, ARestartTellsNothingThatDidNotHappen)
{
    launch(true);
    fleetRead();
    started();
    refreshAfter(0);
    refreshAfter(121);
    ASSERT_EQ(sent().size(), 1);
    for (const char* line :
         {"Проблема: бот Дайджест: failed", "Проблема: почта: IMAP не отвечает",
          "Проблема: почта: SMTP 587 не отвечает", "Проблема: Нидерланды: не работает nginx"})
        EXPECT_TRUE(sent()[0].contains(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(sent()[0].contains(u"Восстановилось"_s));

    // The next run: the first alert roads end before the fleet's first read.
    const OpenAtEnd fleet{world.hold(u"fleet"_s, 2)};
    launch(true);
    started();
    refreshAfter(121);
    EXPECT_TRUE(store->fleetBusy());
    EXPECT_EQ(sent().size(), 1);
    for (const QString& key : fleetKeys)
        EXPECT_TRUE(saved(key).notified) << key.toStdString();

    // Nor after it while the same problems are there, past the cooldown too.
    fleet.gate->open();
    fleetRead();
    refreshAfter(0);
    refreshAfter(1801);
    EXPECT_EQ(sent().size(), 1);

    // What does clear is told.
    setFleet([](FleetSnapshot& f) { f.bots[0] = {u"Дайджест"_s, u"digest"_s, true, u"active"_s, {}}; });
    store->startFleetRead();
    fleetRead();
    refreshAfter(0);
    ASSERT_EQ(sent().size(), 2);
    EXPECT_EQ(sent()[1], u"Pelorix\nВосстановилось: бот Дайджест: failed"_s);
}

TEST_F(RestartAlertsTest, WhatABaselineSilencedStaysSilentAcrossARestart)
{
    launch(false);
    fleetRead();
    started();
    store->setTelegramAlerts(true);
    for (const QString& key : fleetKeys)
        EXPECT_TRUE(saved(key).silent) << key.toStdString();

    const OpenAtEnd fleet{world.hold(u"fleet"_s, 2)};
    launch(true);
    started();
    refreshAfter(121);
    for (const QString& key : fleetKeys) {
        EXPECT_TRUE(saved(key).silent) << key.toStdString();
        EXPECT_TRUE(saved(key).active) << key.toStdString();
    }
    fleet.gate->open();
    fleetRead();
    refreshAfter(0);
    refreshAfter(121);
    refreshAfter(1801);
    EXPECT_EQ(sent(), QStringList());
}

TEST_F(RestartAlertsTest, AlertsSwitchedOnBeforeTheFleetReportsStaySilentAboutWhatItBrings)
{
    const OpenAtEnd fleet{world.hold(u"fleet"_s, 1)};
    launch(false);
    started();
    store->setTelegramAlerts(true);
    fleet.gate->open();
    fleetRead();
    for (const QString& key : fleetKeys)
        EXPECT_TRUE(saved(key).silent) << key.toStdString();
    refreshAfter(121);
    refreshAfter(1801);
    EXPECT_EQ(sent(), QStringList());

    // A problem that comes up after the fleet's first read is announced as ever.
    setFleet([](FleetSnapshot& f) { f.mail->ports[0].open = false; });
    store->startFleetRead();
    fleetRead();
    refreshAfter(0);
    refreshAfter(121);
    EXPECT_EQ(sent(), QStringList{u"Pelorix\nПроблема: почта: HTTPS не отвечает"_s});
}

// The settings changed between two runs: what was taken out or renamed is not told recovered,
// and its entry leaves the memory.
TEST_F(RestartAlertsTest, WhatLeftTheSettingsIsNotToldRecoveredAtTheNextStart)
{
    const FleetSnapshot first = [this] {
        std::lock_guard hold(world.lock);
        return world.fleet;
    }();
    const QByteArray telegram = "\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}";
    const QByteArray bots = "\"bots\": {\"units\": [{\"unit\": \"digest\", \"name\": \"Дайджест\"}]}";
    const struct {
        const char* change;
        QByteArray settings;
        std::function<void(FleetSnapshot&)> fleet;
        QStringList gone;
    } cases[] = {
        {"the node taken out", telegram + ", \"mail_host\": \"mx.test\", " + bots,
         [](FleetSnapshot& f) { f.nodes.clear(); }, {u"node.nl.test.svc"_s}},
        {"the bot renamed",
         telegram + ", \"mail_host\": \"mx.test\", \"nodes\": {\"nl.test\": [\"nginx\"]}, "
                    "\"bots\": {\"units\": [{\"unit\": \"digest-2\", \"name\": \"Дайджест\"}]}",
         [](FleetSnapshot& f) {
             f.bots = {{u"Дайджест"_s, u"digest-2"_s, true, u"active"_s, std::nullopt}};
         },
         {u"bot.digest"_s}},
        {"the mail host changed",
         telegram + ", \"mail_host\": \"mx2.test\", \"nodes\": {\"nl.test\": [\"nginx\"]}, " + bots,
         [](FleetSnapshot& f) {
             f.mail->host = u"mx2.test"_s;
             for (MailState::Port& port : f.mail->ports)
                 port.open = true;
         },
         {u"mail.IMAP"_s, u"mail.SMTP 587"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        store.reset();
        QFile::remove(settings(u"alerts-state.json"_s));
        writeConfig(watchingAll);
        setFleet([&first](FleetSnapshot& f) { f = first; });
        launch(true);
        readPastTheConfirmDelay();
        const qsizetype announced = sent().size();
        ASSERT_GE(announced, 1);
        for (const QString& key : c.gone)
            ASSERT_TRUE(saved(key).notified) << key.toStdString();

        writeConfig(c.settings);
        setFleet(c.fleet);
        launch(true);
        readPastTheConfirmDelay();
        refreshAfter(1801);
        EXPECT_EQ(sent().size(), announced);
        const std::optional<AlertTracker> file = TelegramAlerts::loadState();
        ASSERT_TRUE(file);
        for (const QString& key : c.gone)
            EXPECT_FALSE(file->entries.contains(key)) << key.toStdString();
    }
}

// Alerts switched on before the fleet's first read, and the program quit before it came back:
// the next run still takes what the fleet first brings into that baseline.
TEST_F(RestartAlertsTest, ABaselineAwaitingTheFleetStillAwaitsItAfterARestart)
{
    const OpenAtEnd fleet{world.hold(u"fleet"_s, 1)};
    launch(false);
    started();
    store->setTelegramAlerts(true);
    std::optional<AlertTracker> file = TelegramAlerts::loadState();
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->awaiting.contains(u"fleet"_s));
    EXPECT_TRUE(file->awaiting.contains(u"node nl.test"_s));

    launch(true);
    fleetRead();
    started();
    for (const QString& key : fleetKeys)
        EXPECT_TRUE(saved(key).silent) << key.toStdString();
    refreshAfter(0);
    refreshAfter(121);
    refreshAfter(1801);
    EXPECT_EQ(sent(), QStringList());
    // The VPS, which never answers here, is awaited still.
    file = TelegramAlerts::loadState();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->awaiting, QSet<QString>{u"vps"_s});
}

// A source whose identity changed keeps nothing of its old self: what the old one had is not
// told recovered, and what the new one's first read brings, failed or fine, tells nothing it
// did not read, whether config.json was reloaded while running or changed between two runs.
// Afterwards a problem the new one reads itself is told as ever.
TEST_F(RestartAlertsTest, AChangedSourceWaitsForItsOwnFirstRead)
{
    const auto with = [this](const std::function<void(World&)>& change) {
        std::lock_guard hold(world.lock);
        change(world);
    };
    const auto probe = [](const QString& name, const QString& host, bool ok) {
        return ProbeResult{name, host, ok, std::nullopt, 5};
    };
    const QByteArray telegram = "\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}";
    const QByteArray bots = "\"bots\": {\"units\": [{\"unit\": \"digest\", \"name\": \"Дайджест\"}]}";
    const QByteArray twoSites = "[\"a.test\", \"b.test\"]";
    const auto targets = [](const char* host, int port) {
        return "[{\"name\": \"Нидерланды\", \"host\": \"" + QByteArray(host) +
               "\", \"port\": " + QByteArray::number(port) +
               "}, {\"name\": \"Финляндия\", \"host\": \"fi.test\", \"port\": 8443}]";
    };
    const struct {
        const char* change;
        std::function<void(World&)> before; // a problem of the old one, besides the fleet's
        QByteArray settings, sites, vpn;
        std::function<void(World&)> firstRead;
        std::function<bool(const Store&)> holds; // the Store's reading after the first read
        std::function<void(World&)> ownProblem;
        QString fresh;
    } cases[] = {
        {"the mail host, its first read lost with the VPS's answer", [](World&) {},
         telegram + ", \"mail_host\": \"mx2.test\", \"nodes\": {\"nl.test\": [\"nginx\"]}, " + bots,
         twoSites, targets("nl.test", 443),
         [](World& w) {
             w.fleet.mail.reset();
             w.fleet.bots.clear();
         },
         [](const Store& s) { return !s.fleet().mail && s.unreportedKeys().contains(u"mail"_s); },
         [](World& w) {
             w.fleet.bots = {{u"Дайджест"_s, u"digest"_s, false, u"failed"_s, std::nullopt}};
             w.fleet.mail = MailState{u"mx2.test"_s, 200,
                                      {{u"HTTPS"_s, true}, {u"SMTP"_s, true},
                                       {u"SMTP 587"_s, true}, {u"IMAP"_s, false}},
                                      std::nullopt};
         },
         u"почта: IMAP не отвечает"_s},
        {"a node's host, the new one not answering", [](World&) {},
         telegram + ", \"mail_host\": \"mx.test\", \"nodes\": {\"de.test\": [\"nginx\"]}, " + bots,
         twoSites, targets("nl.test", 443), [](World& w) { w.fleet.nodes.clear(); },
         [](const Store& s) { return s.fleet().nodes.isEmpty(); },
         [](World& w) {
             w.fleet.nodes = {{u"de.test"_s, NodeState{u"de.test"_s, 5, 20, 30, {u"nginx"_s}}}};
         },
         u"de.test: не работает nginx"_s},
        {"a site's host",
         [&](World& w) { w.sites.insert(u"b.test"_s, probe(u"b.test"_s, u"b.test"_s, false)); },
         watchingAll, "[\"a.test\", \"c.test\"]", targets("nl.test", 443),
         [&](World& w) { w.sites.insert(u"c.test"_s, probe(u"c.test"_s, u"c.test"_s, true)); },
         [](const Store& s) {
             return s.sites().size() == 2 && s.sites()[1].host == u"c.test" && s.sites()[1].ok;
         },
         [&](World& w) { w.sites.insert(u"c.test"_s, probe(u"c.test"_s, u"c.test"_s, false)); },
         u"сайт c.test"_s},
        {"a VPN target's host",
         [&](World& w) { w.vpn.insert(u"nl.test"_s, probe(u"Нидерланды"_s, u"nl.test"_s, false)); },
         watchingAll, twoSites, targets("nl2.test", 443),
         [&](World& w) {
             w.vpn.insert(u"nl2.test"_s, probe(u"Нидерланды"_s, u"nl2.test"_s, true));
         },
         [](const Store& s) { return s.vpn().size() == 2 && s.vpn()[0].host == u"nl2.test"; },
         [&](World& w) {
             w.vpn.insert(u"nl2.test"_s, probe(u"Нидерланды"_s, u"nl2.test"_s, false));
         },
         u"Нидерланды не отвечает"_s},
        {"a VPN target's port",
         [&](World& w) { w.vpn.insert(u"nl.test"_s, probe(u"Нидерланды"_s, u"nl.test"_s, false)); },
         watchingAll, twoSites, targets("nl.test", 8443),
         [&](World& w) { w.vpn.insert(u"nl.test"_s, probe(u"Нидерланды"_s, u"nl.test"_s, true)); },
         [](const Store& s) { return s.vpn().size() == 2 && s.vpn()[0].ok; },
         [&](World& w) { w.vpn.insert(u"nl.test"_s, probe(u"Нидерланды"_s, u"nl.test"_s, false)); },
         u"Нидерланды не отвечает"_s},
    };
    QHash<QString, ProbeResult> sites, vpn;
    FleetSnapshot fleet;
    with([&](World& w) {
        sites = w.sites;
        vpn = w.vpn;
        fleet = w.fleet;
    });
    for (const auto& c : cases) {
        for (const bool restart : {false, true}) {
            SCOPED_TRACE(std::string(c.change) + (restart ? ", at a restart" : ", while running"));
            store.reset();
            QFile::remove(settings(u"alerts-state.json"_s));
            writeConfig(watchingAll);
            with([&](World& w) {
                w.sites = sites;
                w.vpn = vpn;
                w.fleet = fleet;
                c.before(w);
            });
            const qsizetype before = sent().size();
            launch(true);
            readPastTheConfirmDelay();
            const qsizetype announced = sent().size();
            ASSERT_EQ(announced, before + 1);

            writeConfig(c.settings, c.sites, c.vpn);
            with(c.firstRead);
            if (restart) {
                launch(true);
            } else {
                // The reload starts the remote refresh and the fleet read itself.
                store->reloadConfig();
                EXPECT_TRUE(store->remoteBusy());
                EXPECT_TRUE(store->fleetBusy());
            }
            fleetRead();
            started();
            EXPECT_TRUE(c.holds(*store));
            readPastTheConfirmDelay();
            refreshAfter(1801);
            EXPECT_EQ(sent().size(), announced) << sent().last().toStdString();

            with(c.ownProblem);
            store->startFleetRead();
            fleetRead();
            refreshAfter(0);
            refreshAfter(121);
            ASSERT_EQ(sent().size(), announced + 1);
            EXPECT_EQ(sent().last(), u"Pelorix\nПроблема: "_s + c.fresh);
        }
    }
}
