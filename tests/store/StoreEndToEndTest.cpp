/*
 * Drives a Store from a config file on disk through ssh, HTTP and port probes to the issues,
 * sparks and history files that come out. The config mixes targets that answer with targets that
 * cannot, so both outcomes are checked in one run. The test builds the config first, then the
 * services, then the Store, and looks at results only after the event loop has brought in each
 * part it waits for.
 */
#include "StoreFixture.h"

#include "collectors/ProcessRunner.h"
#include "support/HttpServer.h"
#include "support/TestSshd.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QTcpServer>

using namespace Qt::StringLiterals;

namespace {

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    // The system picks a free port, and the destructor releases it on return, so nothing keeps it
    // reserved afterwards. The result is 0 if listening fails.
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0;
}

bool hasIssue(const Store& store, const QString& key)
{
    for (const Issue& issue : store.issues())
        if (issue.key == key)
            return true;
    return false;
}

} // namespace

// The real collectors, started by Store::start against an sshd and an HTTP server of this
// machine: one pass of every refresh, applied to the Store as the dashboard would see it.
TEST_F(StoreTest, RealCollectorsFillTheStore)
{
    // A machine that cannot run sshd skips the test, while an sshd that should have run but did
    // not fails it.
    TestSshd sshd;
    if (!sshd.unavailable().isEmpty())
        GTEST_SKIP() << sshd.unavailable().toStdString();
    ASSERT_TRUE(sshd.failure().isEmpty()) << sshd.failure().toStdString();
    // The setting holds for the whole process. With it, Qt connections to the loopback addresses
    // go direct and not through a proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QString snapshot = sshd.path(u"snapshot.json"_s);
    ASSERT_TRUE(QFile::copy(fixturePath(u"vps/snapshot.json"_s), snapshot));
    HttpServer web;
    const quint16 closed = closedPort();
    // The same closed port serves the failing site and the failing VPN target.
    const QString site = u"127.0.0.1:"_s + QString::number(closed);

    // The two VPN targets differ in host as well as port. The spark checked below is named by host
    // alone, as "vpn.127.0.0.1", so a second loopback address keeps them apart.
    home.write(u"Library/Application Support/Pelorix/config.json"_s,
               QJsonDocument(QJsonObject{
                                 {u"vps"_s, QJsonObject{{u"name"_s, u"Главный"_s},
                                                        {u"ssh"_s, u"root@127.0.0.1"_s},
                                                        {u"key"_s, sshd.key()},
                                                        {u"snapshot"_s, snapshot}}},
                                 {u"sites"_s, QJsonArray{site}},
                                 {u"vpn"_s, QJsonArray{QJsonObject{{u"name"_s, u"Веб"_s},
                                                                   {u"host"_s, u"127.0.0.1"_s},
                                                                   {u"port"_s, web.port()}},
                                                       QJsonObject{{u"name"_s, u"Закрытый"_s},
                                                                   {u"host"_s, u"127.0.0.2"_s},
                                                                   {u"port"_s, closed}}}},
                                 {u"subscriptions"_s, QJsonArray{}},
                                 {u"mail_host"_s, u"127.0.0.1"_s},
                                 {u"bots"_s,
                                  QJsonObject{{u"units"_s,
                                               QJsonArray{QJsonObject{{u"unit"_s, u"bot-a"_s},
                                                                      {u"name"_s, u"Бот А"_s}},
                                                          QJsonObject{{u"unit"_s, u"bot-b"_s},
                                                                      {u"name"_s, u"Бот Б"_s}}}}}},
                                 {u"nodes"_s, QJsonObject{{u"node-a"_s, QJsonArray{u"x-ui"_s}},
                                                          {u"node-b"_s, QJsonArray{u"x-ui"_s}},
                                                          {u"node-gone"_s, QJsonArray{}}}},
                             })
                   .toJson());

    // Everything real but the ssh client, which needs the test's own configuration, and
    // what would leave this home: the logs, the login item, the microphone, Telegram.
    Store::Services live = Store::Services::live();
    Store::Services fakes = services();
    const QString ssh = sshd.ssh();
    // The ssh program's path is captured by value, so the function holds its own copy wherever it
    // is called.
    live.vps = [ssh](const AppConfig::VPS& vps, const QSet<QString>& own) {
        return RemoteCollector::vps(vps, own, ssh);
    };
    live.fleet = [ssh](const AppConfig& config) {
        // Fleet::read decides key, target, command and limits; this runner only turns them into an
        // ssh process and passes the limits on unchanged.
        return Fleet::read(config, [ssh](const QString& key, const QString& target,
                                         const QString& command, double timeout,
                                         qsizetype maxOutput) {
            return runProcess(ssh, RemoteCollector::sshArguments(key, target, command), timeout,
                              maxOutput);
        });
    };
    live.telegram = fakes.telegram;
    live.micLog = fakes.micLog;
    live.systemLog = fakes.systemLog;
    live.loginStatus = fakes.loginStatus;
    live.setLogin = fakes.setLogin;
    live.makeMic = fakes.makeMic;
    live.defaults = fakes.defaults;
    // The fixture owns the Store, so TearDown still destroys it when an ASSERT below leaves the
    // test early.
    store = std::make_unique<Store>(std::move(live));
    Store& s = *store;
    s.start();

    // The predicate names each part the checks below rely on, because the parts may arrive in
    // different turns of the event loop. It asks for a finished remote update as well as an idle
    // state, since idleness alone does not show that a read took place.
    ASSERT_TRUE(waitFor(
        [&] {
            return s.remoteUpdated() && !s.remoteBusy() && s.fleet().loaded && !s.fleetBusy() &&
                   s.mac() && s.ai().size() == 3 && s.extras().specs && !s.localBackups().isEmpty();
        },
        60000));

    // This is an ASSERT because the value is dereferenced below; the Store's own error text
    // explains a failure.
    ASSERT_TRUE(s.vps()) << s.vpsError().value_or(QString()).toStdString();
    EXPECT_FALSE(s.vpsError());
    EXPECT_EQ(s.vps()->services.size(), 3);
    // The sizes are asserted before indexing, so a short list stops the test instead of being read
    // past its end.
    ASSERT_EQ(s.sites().size(), 1);
    EXPECT_FALSE(s.sites()[0].ok);
    ASSERT_EQ(s.vpn().size(), 2);
    EXPECT_TRUE(s.vpn()[0].ok);
    EXPECT_TRUE(s.vpn()[0].ms);
    EXPECT_FALSE(s.vpn()[1].ok);

    // The config also lists node-gone with no services. It must be absent here and, as checked
    // below, must not count as stale either.
    EXPECT_EQ(s.fleet().nodes.keys(), (QStringList{u"node-a"_s, u"node-b"_s}));
    EXPECT_TRUE(s.fleet().mail);
    EXPECT_EQ(s.fleet().bots.size(), 2);
    EXPECT_TRUE(s.fleetFetchedAt());
    EXPECT_FALSE(s.fleetStale());
    EXPECT_TRUE(s.staleNodes().isEmpty());

    EXPECT_GT(s.mac()->memory.total, 0u);
    EXPECT_EQ(s.localBackups().last().key, u"backup.tm");
    for (const char* key : {"site.127.0.0.1:", "vpn.Закрытый", "node.node-b.svc", "bot.bot-b",
                            "mail.SMTP"}) {
        // The keys hold Cyrillic names, hence UTF-8. A trailing colon marks the key that needs the
        // port: with port 51234, "site.127.0.0.1:" becomes "site.127.0.0.1:51234".
        QString k = QString::fromUtf8(key);
        if (k.endsWith(u':'))
            k += QString::number(closed);
        EXPECT_TRUE(hasIssue(s, k)) << key;
    }
    EXPECT_FALSE(hasIssue(s, u"vpn.Веб"_s));
    for (const char* key : {"mac.mem", "mac.cpu", "vps.cpu", "vps.mem", "vpn.127.0.0.1"})
        EXPECT_TRUE(s.sparks().contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(QFile::exists(settings(u"history.json"_s)));
    EXPECT_TRUE(QFile::exists(settings(u"vps-disk-history.json"_s)));

    // Destroys the Store while sshd and the web server still exist. They are locals of this body
    // and would be gone before TearDown got to it.
    store.reset();
}
