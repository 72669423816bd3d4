// Every outgoing connection races its host's addresses: a dual-stack name whose IPv6 path is
// broken is reached over IPv4 at once by the site probe, the Telegram send and the TCP probe; a
// name with only the broken address fails at each one's time-out; nothing is left open.
//
// The test runs itself again in network and mount namespaces of its own. Inside: the loopback
// with a second address, and a veth pair, both ends inside, whose one end holds 2001:db8::1 and
// permanent neighbours 2001:db8::2 to ::b with MACs nobody has, so a SYN to them leaves and is
// never answered; a private /etc/hosts and /etc/host.conf name the hosts. No packet leaves.
#include "collectors/Probes.h"
#include "health/TelegramSendResult.h"

#include "support/HttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <cstring>

using namespace Qt::StringLiterals;
using Result = TelegramSendResult;

namespace {

constexpr const char* insideVariable = "PELORIX_RACE_NAMESPACE";
const QHostAddress broken(u"2001:db8::2"_s);
// Nothing listens on these at the refusing target's port.
constexpr int refusingAddresses = 12;

// Run by unshare inside the new namespaces: $1 and $2 are the hosts and host.conf files, $3 the
// test program, $4 its filter.
const char* const setup = R"(set -e
PATH=/usr/sbin:/sbin:$PATH
ip link set lo up
ip addr add 127.0.0.2/8 dev lo
ip link add race0 type veth peer name race1
ip link set race0 up
ip link set race1 up
ip addr add 2001:db8::1/64 dev race0 nodad
for i in 2 3 4 5 6 7 8 9 a b; do
  ip -6 neigh add 2001:db8::$i lladdr 02:00:00:00:00:0$i dev race0 nud permanent
done
mount --bind "$1" /etc/hosts
mount --bind "$2" /etc/host.conf
echo "namespace ready"
exec "$3" "--gtest_filter=$4"
)";

QByteArray hostsFile()
{
    QByteArray hosts = "127.0.0.1 localhost\n"
                       "2001:db8::2 dual.test\n"
                       "127.0.0.1 dual.test\n"
                       "2001:db8::2 broken.test\n";
    for (int i = 2; i <= 11; ++i)
        hosts += "2001:db8::" + QByteArray::number(i, 16) + " ten.test\n";
    hosts += "127.0.0.1 ten.test\n";
    // The one address that answers comes last.
    for (int i = 0; i < refusingAddresses; ++i)
        hosts += "127.0.0." + QByteArray::number(i + 2) + " refusing.test\n";
    return hosts + "127.255.0.1 refusing.test\n";
}

// The remote addresses of this namespace's IPv6 TCP sockets, from /proc/net/tcp6.
QList<QHostAddress> tcp6Peers()
{
    QFile file(u"/proc/net/tcp6"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QHostAddress> peers;
    for (const QByteArray& line : file.readAll().split('\n').mid(1)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        // Four 32-bit words in hexadecimal, each in the host's byte order.
        const QByteArray hex = fields[2].split(':').value(0);
        Q_IPV6ADDR address;
        for (int word = 0; word < 4; ++word) {
            const quint32 value = hex.mid(word * 8, 8).toUInt(nullptr, 16);
            std::memcpy(&address[word * 4], &value, 4);
        }
        peers.append(QHostAddress(address));
    }
    return peers;
}

template <typename F> auto timed(F&& f, qint64& ms)
{
    QElapsedTimer clock;
    clock.start();
    auto result = f();
    ms = clock.elapsed();
    return result;
}

void raceInside()
{
    const std::optional<TestCertificates> certificates = makeCertificates();
    ASSERT_TRUE(certificates) << "openssl could not make the certificates";
    const TrustedCa trusted(certificates->ca);
    TempHome home;
    home.write(u"bot/.env"_s, "BOT_TOKEN=123:abc\n");

    const QList<QHostAddress> dual = QHostInfo::fromName(u"dual.test"_s).addresses();
    ASSERT_EQ(dual, (QList<QHostAddress>{broken, QHostAddress(QHostAddress::LocalHost)}))
        << "the resolver must give the broken address first, or nothing here is tested";

    // The site and the Telegram API on 127.0.0.1, with a certificate for "dual.test" only.
    HttpServer https({certificates->named, certificates->ca}, certificates->namedKey);
    https.answer(200);
    QTcpServer port;
    ASSERT_TRUE(port.listen(QHostAddress::LocalHost));
    QTcpServer lastOfMany;
    ASSERT_TRUE(lastOfMany.listen(QHostAddress(u"127.255.0.1"_s)));
    const QString site =
        u"%1:%2"_s.arg(QLatin1StringView(TestCertificates::namedHost)).arg(https.port());
    const AppConfig::Telegram settings{42, u"bot/.env"_s};

    qint64 ms = 0;
    const ProbeResult probed = timed([&] { return RemoteCollector::site(site); }, ms);
    EXPECT_EQ(probed.code, 200);
    EXPECT_TRUE(probed.ok);
    EXPECT_LT(ms, 1000) << "the site probe";

    TelegramAlerts::setBaseAddressForTests(u"https://"_s + site);
    const Result sent = timed([&] { return TelegramAlerts::sendResult(u"x"_s, settings); }, ms);
    EXPECT_EQ(sent, Result::sent());
    EXPECT_LT(ms, 1000) << "the Telegram send";
    const QList<HttpServer::Request> requests = https.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "POST");

    // The TCP probe: past the broken address at once; past ten of them as soon, the families
    // taking turns (the one IPv4 address comes second, not eleventh); past refusing addresses
    // at once, each failure starting the next attempt.
    ASSERT_EQ(QHostInfo::fromName(u"ten.test"_s).addresses().last(),
              QHostAddress(QHostAddress::LocalHost));
    const QList<QHostAddress> refusing = QHostInfo::fromName(u"refusing.test"_s).addresses();
    ASSERT_EQ(refusing.size(), refusingAddresses + 1);
    ASSERT_EQ(refusing.last(), QHostAddress(u"127.255.0.1"_s));
    // Where the first attempt hangs, the second waits its 250 ms: the addresses are raced, not
    // all tried at once.
    const struct {
        QString host;
        quint16 port;
        qint64 leastMs;
    } targets[] = {{u"dual.test"_s, port.serverPort(), 240},
                   {u"ten.test"_s, port.serverPort(), 240},
                   {u"refusing.test"_s, lastOfMany.serverPort(), 0}};
    for (const auto& t : targets) {
        const ProbeResult r = timed(
            [&] {
                return RemoteCollector::tcp({u"NL"_s, t.host, t.port}, 4);
            },
            ms);
        EXPECT_TRUE(r.ok) << t.host.toStdString();
        EXPECT_GE(ms, t.leastMs) << t.host.toStdString();
        EXPECT_LT(ms, 1000) << t.host.toStdString();
    }

    // Only the broken address: each gives up at its own time-out, all three at once.
    QThreadPool pool;
    qint64 siteMs = 0, sendMs = 0, tcpMs = 0;
    const QString brokenSite = u"broken.test:"_s + QString::number(https.port());
    TelegramAlerts::setBaseAddressForTests(u"https://"_s + brokenSite);
    QFuture<ProbeResult> siteLost = QtConcurrent::run(
        &pool, [&] { return timed([&] { return RemoteCollector::site(brokenSite); }, siteMs); });
    QFuture<Result> sendLost = QtConcurrent::run(&pool, [&] {
        return timed([&] { return TelegramAlerts::sendResult(u"x"_s, settings); }, sendMs);
    });
    QFuture<ProbeResult> tcpLost = QtConcurrent::run(&pool, [&] {
        return timed(
            [&] {
                return RemoteCollector::tcp({u"NL"_s, u"broken.test"_s, port.serverPort()}, 4);
            },
            tcpMs);
    });
    EXPECT_EQ(siteLost.result(),
              (ProbeResult{brokenSite, brokenSite, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(tcpLost.result().ok, false);
    EXPECT_EQ(sendLost.result(), Result::network(u"таймаут"_s));
    const struct {
        const char* what;
        qint64 ms;
        qint64 timeout;
    } bounds[] = {
        {"site probe", siteMs, 8000}, {"Telegram send", sendMs, 10000}, {"TCP probe", tcpMs, 4000}};
    for (const auto& b : bounds) {
        EXPECT_GE(b.ms, b.timeout) << b.what;
        EXPECT_LT(b.ms, b.timeout + 5000) << b.what;
    }
    EXPECT_EQ(https.requests().size(), 2);

    // Every attempt that lost, or never connected, is closed; one under way would be seen.
    {
        QTcpSocket pending;
        pending.connectToHost(broken, 9);
        EXPECT_TRUE(spinUntil([] { return tcp6Peers().contains(broken); }, 5000));
    }
    for (const QHostAddress& peer : tcp6Peers())
        EXPECT_FALSE(peer.isInSubnet(broken, 64)) << peer.toString().toStdString();
}

} // namespace

TEST(DualStack, EveryConnectionRacesTheAddressesOfItsHost)
{
    if (qEnvironmentVariableIsSet(insideVariable))
        return raceInside();

    QTemporaryDir dir;
    const QString hosts = dir.filePath(u"hosts"_s), hostConf = dir.filePath(u"host.conf"_s);
    for (const auto& [path, content] :
         {std::pair{hosts, hostsFile()}, std::pair{hostConf, QByteArray("multi on\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(insideVariable), u"1"_s);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    child.start(u"/usr/bin/unshare"_s,
                {u"-n"_s, u"-m"_s, u"/bin/sh"_s, u"-c"_s, QString::fromLatin1(setup), u"sh"_s,
                 hosts, hostConf, QCoreApplication::applicationFilePath(),
                 QString::fromLatin1(test->test_suite_name()) + u'.' +
                     QString::fromLatin1(test->name())});
    ASSERT_TRUE(child.waitForStarted()) << "no /usr/bin/unshare: the namespaces cannot be made";
    ASSERT_TRUE(child.waitForFinished(180000)) << "the run inside did not end";
    const std::string output = child.readAll().toStdString();
    ASSERT_NE(output.find("namespace ready"), std::string::npos)
        << "the namespaces could not be made (this needs root, unshare and ip): " << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
