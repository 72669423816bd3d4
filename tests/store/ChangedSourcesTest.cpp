// What the Store keeps of a source whose identity changes with the settings: a site and a
// node by their host, a bot by its unit, a VPN target by its name and what is probed (host
// and port), the mail by its host, the VPS by its host. A reading of another one goes.
#include "StoreFixture.h"

#include "collectors/Print.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 gib = quint64(1) << 30;

const QByteArray vaultSettings =
    ", \"vault\": {\"log\": \"~/vault.log\", \"agent\": \"vault-backup.service\"}";
const QByteArray fleetOnly =
    "\"mail_host\": \"mx.test\", \"nodes\": {\"n1.test\": [], \"n2.test\": []}, "
    "\"bots\": {\"units\": [{\"unit\": \"digest\", \"name\": \"Дайджест\"}]}";
const QByteArray fleetSettings = fleetOnly + vaultSettings;
const QByteArray twoSites = "[\"a.test\", \"b.test\"]";

QByteArray targets(const char* name, int port)
{
    return "[{\"name\": \"" + QByteArray(name) + "\", \"host\": \"nl.test\", \"port\": " +
           QByteArray::number(port) +
           "}, {\"name\": \"Финляндия\", \"host\": \"fi.test\", \"port\": 8443}]";
}

VPSInfo vpsInfo(const QDateTime& at)
{
    VPSInfo info;
    info.name = u"Главный"_s;
    info.generatedAt = at;
    info.cpuPercent = 20;
    info.diskUsed = 40 * gib;
    info.diskTotal = 100 * gib;
    return info;
}

FleetSnapshot fleetRead(const QDateTime& at)
{
    FleetSnapshot read(at);
    read.loaded = true;
    read.mail = MailState{u"mx.test"_s, 200, {{u"IMAP"_s, false}}, std::nullopt};
    read.bots = {{u"Дайджест"_s, u"digest"_s, false, u"failed"_s, std::nullopt}};
    for (const QString& host : {u"n1.test"_s, u"n2.test"_s})
        read.nodes.insert(host, NodeState{host, 1, 10, 10, {}});
    return read;
}

// Every reading the Store holds, one word each.
QString readings(Store& s)
{
    QStringList out;
    if (s.vps())
        out.append(u"vps"_s);
    out.append(u"forecast:"_s + QString::number(s.vpsDiskForecast().samples.size()));
    if (s.sparks().contains(u"vps.cpu"_s))
        out.append(u"vps.cpu"_s);
    QStringList sites, vpn, bots;
    for (const ProbeResult& site : s.sites())
        sites.append(site.host);
    for (const ProbeResult& target : s.vpn())
        vpn.append(target.name);
    for (const BotState& bot : s.fleet().bots)
        bots.append(bot.unit + u'=' + bot.name);
    out.append(u"sites:"_s + sites.join(u','));
    out.append(u"vpn:"_s + vpn.join(u','));
    if (s.fleet().mail)
        out.append(u"mail:"_s + s.fleet().mail->host);
    out.append(u"bots:"_s + bots.join(u','));
    out.append(u"nodes:"_s + s.fleet().nodes.keys().join(u','));
    QStringList backups;
    for (const BackupStatus& backup : s.localBackups())
        backups.append(backup.key);
    out.append(u"backups:"_s + backups.join(u','));
    return out.join(u' ');
}

} // namespace

// A reload takes out every reading whose source the new settings do not name as it was read,
// as if the source were new: its tab shows no data and its problems await its own first read.
TEST_F(StoreTest, AReloadKeepsNoReadingOfAChangedSource)
{
    const QString all = u"vps forecast:1 vps.cpu sites:a.test,b.test vpn:Нидерланды,Финляндия "
                        "mail:mx.test bots:digest=Дайджест nodes:n1.test,n2.test backups:backup.vault,backup.tm"_s;
    const struct {
        const char* change;
        QByteArray settings, sites, vpn, ssh;
        QString kept;
        QStringList unreported;
    } cases[] = {
        {"nothing that names a source", fleetSettings + ", \"remote_interval\": 30", twoSites,
         targets("Нидерланды", 443), "root@vps.test", all, {}},
        {"the mail host", "\"mail_host\": \"mx2.test\", \"nodes\": {\"n1.test\": [], \"n2.test\": []}, "
                          "\"bots\": {\"units\": [{\"unit\": \"digest\", \"name\": \"Дайджест\"}]}" + vaultSettings,
         twoSites, targets("Нидерланды", 443), "root@vps.test",
         u"vps forecast:1 vps.cpu sites:a.test,b.test vpn:Нидерланды,Финляндия "
         "bots:digest=Дайджест nodes:n1.test,n2.test backups:backup.vault,backup.tm"_s,
         {u"mail"_s}},
        {"the VPS's host", fleetSettings, twoSites, targets("Нидерланды", 443), "root@vps2.test",
         u"forecast:0 sites:a.test,b.test vpn:Нидерланды,Финляндия mail:mx.test "
         "bots:digest=Дайджест nodes:n1.test,n2.test backups:backup.vault,backup.tm"_s,
         {u"vps"_s}},
        {"another user on the same VPS", fleetSettings, twoSites, targets("Нидерланды", 443),
         "admin@vps.test", all, {}},
        {"a site's host", fleetSettings, "[\"a.test\", \"c.test\"]", targets("Нидерланды", 443),
         "root@vps.test",
         u"vps forecast:1 vps.cpu sites:a.test vpn:Нидерланды,Финляндия mail:mx.test "
         "bots:digest=Дайджест nodes:n1.test,n2.test backups:backup.vault,backup.tm"_s,
         {}},
        {"a VPN target's port", fleetSettings, twoSites, targets("Нидерланды", 8443),
         "root@vps.test",
         u"vps forecast:1 vps.cpu sites:a.test,b.test vpn:Финляндия mail:mx.test "
         "bots:digest=Дайджест nodes:n1.test,n2.test backups:backup.vault,backup.tm"_s,
         {}},
        {"a VPN target's name", fleetSettings, twoSites, targets("Голландия", 443), "root@vps.test",
         u"vps forecast:1 vps.cpu sites:a.test,b.test vpn:Финляндия mail:mx.test "
         "bots:digest=Дайджест nodes:n1.test,n2.test backups:backup.vault,backup.tm"_s,
         {}},
        {"a node's host",
         "\"mail_host\": \"mx.test\", \"nodes\": {\"n1.test\": [], \"n3.test\": []}, "
         "\"bots\": {\"units\": [{\"unit\": \"digest\", \"name\": \"Дайджест\"}]}" + vaultSettings,
         twoSites, targets("Нидерланды", 443), "root@vps.test",
         u"vps forecast:1 vps.cpu sites:a.test,b.test vpn:Нидерланды,Финляндия mail:mx.test "
         "bots:digest=Дайджест nodes:n1.test backups:backup.vault,backup.tm"_s,
         {u"node n3.test"_s}},
        {"a bot's unit",
         "\"mail_host\": \"mx.test\", \"nodes\": {\"n1.test\": [], \"n2.test\": []}, "
         "\"bots\": {\"units\": [{\"unit\": \"digest-2\", \"name\": \"Дайджест\"}]}" + vaultSettings,
         twoSites, targets("Нидерланды", 443), "root@vps.test",
         u"vps forecast:1 vps.cpu sites:a.test,b.test vpn:Нидерланды,Финляндия mail:mx.test "
         "bots: nodes:n1.test,n2.test backups:backup.vault,backup.tm"_s,
         {}},
        {"the Vault job's unit",
         fleetOnly + ", \"vault\": {\"log\": \"~/vault.log\", \"agent\": \"vault-2.service\"}",
         twoSites, targets("Нидерланды", 443), "root@vps.test",
         u"vps forecast:1 vps.cpu sites:a.test,b.test vpn:Нидерланды,Финляндия mail:mx.test "
         "bots:digest=Дайджест nodes:n1.test,n2.test backups:backup.tm"_s,
         {}},
        {"the Vault job taken out", fleetOnly, twoSites, targets("Нидерланды", 443), "root@vps.test",
         u"vps forecast:1 vps.cpu sites:a.test,b.test vpn:Нидерланды,Финляндия mail:mx.test "
         "bots:digest=Дайджест nodes:n1.test,n2.test backups:backup.tm"_s,
         {}},
        // A bot is known by its unit: its reading stays, under the name the settings give now.
        {"a bot's name",
         "\"mail_host\": \"mx.test\", \"nodes\": {\"n1.test\": [], \"n2.test\": []}, "
         "\"bots\": {\"units\": [{\"unit\": \"digest\", \"name\": \"Сводка\"}]}" + vaultSettings,
         twoSites, targets("Нидерланды", 443), "root@vps.test",
         u"vps forecast:1 vps.cpu sites:a.test,b.test vpn:Нидерланды,Финляндия mail:mx.test "
         "bots:digest=Сводка nodes:n1.test,n2.test backups:backup.vault,backup.tm"_s,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        store.reset();
        QFile::remove(settings(u"vps-disk-history.json"_s));
        writeConfig(fleetSettings);
        Store& s = make();
        const QDateTime at = world.now();
        s.applyVPS(vpsInfo(at));
        s.applySites({{u"a.test"_s, u"a.test"_s, true}, {u"b.test"_s, u"b.test"_s, false}});
        s.applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}, {u"Финляндия"_s, u"fi.test"_s, true}});
        s.mergeFleet(fleetRead(at));
        ASSERT_TRUE(waitFor([&] { return !s.localBackups().isEmpty(); }));
        ASSERT_EQ(readings(s), all);
        s.applyMac(MacSnapshot());
        s.applyExtras(ModuleExtras());
        ASSERT_EQ(s.unreportedKeys(), QSet<QString>());

        writeConfig(c.settings, c.sites, c.vpn, c.ssh);
        s.reloadConfig();
        EXPECT_EQ(readings(s), c.kept);
        EXPECT_EQ(sorted(s.unreportedKeys()), c.unreported);
        // The saved samples name the VPS they are of.
        QFile file(settings(u"vps-disk-history.json"_s));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value(u"vps"_s).toString(),
                  QString::fromUtf8(c.ssh).section(u'@', -1));
    }
}

// Reads that were under way when the settings changed bring nothing of a source's old self.
TEST_F(StoreTest, ReadsUnderwayAtAReloadBringNothingOfTheOldSources)
{
    writeConfig(fleetSettings);
    Store& s = make();
    ASSERT_TRUE(waitFor([&] { return !s.localBackups().isEmpty(); }));
    {
        std::lock_guard hold(world.lock);
        world.vps = vpsInfo(world.clock);
        for (const QString& host : {u"a.test"_s, u"b.test"_s, u"c.test"_s})
            world.sites.insert(host, {host, host, true});
        world.vpn.insert(u"nl.test"_s, {u"Нидерланды"_s, u"nl.test"_s, true});
        world.vpn.insert(u"fi.test"_s, {u"Финляндия"_s, u"fi.test"_s, true});
        world.fleet = fleetRead(world.clock);
    }
    const OpenAtEnd vps{world.hold(u"vps"_s, 1)};
    const OpenAtEnd fleet{world.hold(u"fleet"_s, 1)};
    // The reads of the new settings that follow, held until the first ones are looked at.
    const OpenAtEnd vpsAgain{world.hold(u"vps"_s, 2)};
    const OpenAtEnd fleetAgain{world.hold(u"fleet"_s, 2)};
    QFuture<void> round = s.refreshRemote();
    s.startFleetRead();
    ASSERT_TRUE(waitFor([&] { return world.count(u"vps"_s) == 1 && world.count(u"fleet"_s) == 1; }));

    writeConfig("\"mail_host\": \"mx2.test\", \"nodes\": {\"n1.test\": [], \"n3.test\": []}, "
                "\"bots\": {\"units\": [{\"unit\": \"digest\", \"name\": \"Сводка\"}]}",
                "[\"a.test\", \"c.test\"]", targets("Нидерланды", 8443), "root@vps2.test");
    s.reloadConfig();
    vps.gate->open();
    fleet.gate->open();
    ASSERT_TRUE(waitFor([&] {
        return round.isFinished() && world.count(u"vps"_s) == 2 && world.count(u"fleet"_s) == 2;
    }));
    settle();

    EXPECT_EQ(readings(s), u"forecast:0 sites:a.test vpn:Финляндия bots:digest=Сводка "
                           "nodes:n1.test backups:backup.tm"_s);
    EXPECT_TRUE(s.remoteUpdated());
    // The card waits for a read that asks about the new host.
    EXPECT_EQ(s.mailReadFor(), u"mx.test"_s);
    EXPECT_EQ(sorted(s.unreportedKeys()),
              (QStringList{u"extras"_s, u"mac"_s, u"mail"_s, u"node n3.test"_s, u"vps"_s}));
}

// Samples saved of another VPS are not this one's: a restart after the host changed starts
// the forecast afresh, while a file of an earlier run, which names no host, is taken as is. A
// host of the wrong kind is left out, as if the file named none, and said in the log.
TEST_F(StoreTest, DiskSamplesOfAnotherVPSAreNotRead)
{
    const QString path = settings(u"vps-disk-history.json"_s);
    DiskForecast earlier;
    earlier.add(70 * gib, world.now().addSecs(-7200));
    const struct {
        const char* file;
        QJsonValue host; // undefined: none
        QString reader;
        qsizetype samples;
        bool told;
    } cases[] = {
        {"the same VPS", u"vps.test"_s, u"vps.test"_s, 1, false},
        {"another VPS", u"old.test"_s, u"vps.test"_s, 0, false},
        {"an earlier run's file", QJsonValue(QJsonValue::Undefined), u"vps.test"_s, 1, false},
        {"a host of the wrong kind", 5, u"vps.test"_s, 1, true},
        {"a null host", QJsonValue(QJsonValue::Null), u"vps.test"_s, 1, false},
        {"a reader that asks for none", u"old.test"_s, QString(), 1, false},
    };
    writeConfig();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QJsonObject json = earlier.toJson();
        if (!c.host.isUndefined())
            json.insert(u"vps"_s, c.host);
        home.write(u"Library/Application Support/Pelorix/vps-disk-history.json"_s,
                   QJsonDocument(json).toJson());
        QStringList told;
        EXPECT_EQ(Store::readDiskForecast(path, c.reader,
                                          [&told](const QString& line) { told.append(line); })
                      .samples.size(),
                  c.samples);
        EXPECT_EQ(told, c.told ? QStringList{u"Pelorix: vps-disk-history.json: пропущены поля "
                                             "неверного вида: vps"_s}
                               : QStringList());
        if (!c.reader.isEmpty()) {
            store.reset();
            {
                std::lock_guard hold(world.lock);
                world.systemLog.clear();
            }
            EXPECT_EQ(make().vpsDiskForecast().samples.size(), c.samples);
            std::lock_guard hold(world.lock);
            EXPECT_EQ(world.systemLog.size(), c.told ? 1 : 0);
        }
    }
}

// «Перечитать настройки» while a fleet read runs (a slow mail probe holds it): the reload
// starts no second read beside it, and as soon as it ends one read of the settings as they are
// then asks the new mail host or node, however many reloads came meanwhile. A reload that
// changes nothing the fleet reads adds no read.
TEST_F(StoreTest, AReloadDuringAFleetReadAsksTheNewHostsOnceTheRunningReadEnds)
{
    const QByteArray n1n2 = "\"nodes\": {\"n1.test\": [], \"n2.test\": []}";
    const struct {
        const char* change;
        QList<QByteArray> reloads; // the settings of each reload, beside the VPS, sites and VPN
        QStringList asked;         // each read's mail host and nodes, in turn
    } cases[] = {
        {"the mail host", {"\"mail_host\": \"mx2.test\", " + n1n2},
         {u"mx.test n1.test,n2.test"_s, u"mx2.test n1.test,n2.test"_s}},
        {"a node's host", {"\"mail_host\": \"mx.test\", \"nodes\": {\"n1.test\": [], \"n3.test\": []}"},
         {u"mx.test n1.test,n2.test"_s, u"mx.test n1.test,n3.test"_s}},
        {"two reloads", {"\"mail_host\": \"mx2.test\", " + n1n2, "\"mail_host\": \"mx3.test\", " + n1n2},
         {u"mx.test n1.test,n2.test"_s, u"mx3.test n1.test,n2.test"_s}},
        {"nothing the fleet reads", {"\"mail_host\": \"mx.test\", \"remote_interval\": 30, " + n1n2},
         {u"mx.test n1.test,n2.test"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        store.reset();
        {
            std::lock_guard hold(world.lock);
            world.calls.clear();
            world.gates.clear();
        }
        writeConfig("\"mail_host\": \"mx.test\", " + n1n2);
        // Each read answers for the hosts it was asked about, and notes them.
        auto asked = std::make_shared<QStringList>();
        Store::Services services = this->services();
        services.fleet = [w = &world, asked](const AppConfig& config) {
            return w->call(u"fleet"_s, [&](int) {
                const std::optional<QString> mail = config.effectiveMailHost();
                const QStringList nodes = config.effectiveNodes().keys();
                asked->append(mail.value_or(QString()) + u' ' + nodes.join(u','));
                FleetSnapshot read(w->clock);
                read.loaded = true;
                if (mail)
                    read.mail = MailState{*mail, 200, {{u"IMAP"_s, true}}, std::nullopt};
                for (const QString& host : nodes)
                    read.nodes.insert(host, NodeState{host, 1, 10, 10, {}});
                return read;
            });
        };
        const OpenAtEnd running{world.hold(u"fleet"_s, 1)};
        store = std::make_unique<Store>(std::move(services));
        Store& s = *store;
        s.start();
        ASSERT_TRUE(waitFor([&] { return world.count(u"fleet"_s) == 1; }));

        for (const QByteArray& settings : c.reloads) {
            writeConfig(settings);
            s.reloadConfig();
        }
        settle();
        EXPECT_TRUE(s.fleetBusy());
        EXPECT_EQ(world.count(u"fleet"_s), 1);

        running.gate->open();
        ASSERT_TRUE(waitFor([&] { return world.count(u"fleet"_s) == c.asked.size(); }));
        drain();
        {
            std::lock_guard hold(world.lock);
            EXPECT_EQ(*asked, c.asked);
        }
        // What the last read asked is what the Store shows, and the mail has reported.
        const QString last = c.asked.last();
        ASSERT_TRUE(s.fleet().mail);
        EXPECT_EQ(s.fleet().mail->host, last.section(u' ', 0, 0));
        EXPECT_EQ(s.mailReadFor(), last.section(u' ', 0, 0));
        EXPECT_EQ(s.fleet().nodes.keys().join(u','), last.section(u' ', 1));
        EXPECT_TRUE(s.staleNodes().isEmpty());
        EXPECT_FALSE(s.unreportedKeys().contains(u"mail"_s));
    }
}

// The remote read shares the rule: a reload while it runs probes the new sites and VPN targets
// and reads the VPS under its new host as soon as it ends, not at the next firing of the
// timer; a reload that changes none of them adds no read.
TEST_F(StoreTest, AReloadDuringARemoteReadReadsTheNewSourcesOnceTheRunningReadEnds)
{
    {
        std::lock_guard hold(world.lock);
        VPSInfo info;
        info.name = u"Главный"_s;
        info.generatedAt = world.clock;
        world.vps = info;
        for (const QString& host : {u"a.test"_s, u"b.test"_s, u"c.test"_s})
            world.sites.insert(host, {host, host, true});
        world.vpn.insert(u"nl.test"_s, {u"Нидерланды"_s, u"nl.test"_s, true});
        world.vpn.insert(u"fi.test"_s, {u"Финляндия"_s, u"fi.test"_s, true});
    }
    const struct {
        const char* change;
        QByteArray sites, vpn, ssh;
        int reads;
        QString shown;
    } cases[] = {
        {"sites, a target's port and the VPS's host", "[\"a.test\", \"c.test\"]",
         targets("Нидерланды", 8443), "root@vps2.test", 2,
         u"vps sites:a.test,c.test vpn:Нидерланды,Финляндия"_s},
        {"nothing the remote read reads", "[\"a.test\", \"b.test\"]", targets("Нидерланды", 443),
         "root@vps.test", 1, u"vps sites:a.test,b.test vpn:Нидерланды,Финляндия"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        store.reset();
        {
            std::lock_guard hold(world.lock);
            world.calls.clear();
            world.gates.clear();
        }
        writeConfig({}, twoSites, targets("Нидерланды", 443));
        const OpenAtEnd running{world.hold(u"vps"_s, 1)};
        Store& s = make();
        s.start();
        ASSERT_TRUE(waitFor([&] { return world.count(u"vps"_s) == 1; }));

        writeConfig("\"mail_host\": \"mx2.test\"", c.sites, c.vpn, c.ssh);
        s.reloadConfig();
        settle();
        EXPECT_TRUE(s.remoteBusy());
        EXPECT_EQ(world.count(u"vps"_s), 1);

        running.gate->open();
        ASSERT_TRUE(waitFor([&] { return world.count(u"vps"_s) == c.reads; }));
        drain();
        EXPECT_EQ(world.count(u"vps"_s), c.reads);
        QStringList shown{s.vps() ? u"vps"_s : u"no vps"_s};
        QStringList sites, vpn;
        for (const ProbeResult& site : s.sites())
            sites.append(site.host);
        for (const ProbeResult& target : s.vpn())
            vpn.append(target.name);
        shown << u"sites:"_s + sites.join(u',') << u"vpn:"_s + vpn.join(u',');
        EXPECT_EQ(shown.join(u' '), c.shown);
        EXPECT_FALSE(s.unreportedKeys().contains(u"vps"_s));
    }
}
