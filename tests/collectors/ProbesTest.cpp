/*
 * Runs the site and TCP probes against servers on the loopback address and compares whole results,
 * including which fields stay absent on failure. The site tests share one set of certificates,
 * whose authority is added to the default TLS configuration before the first probe. The TCP tests
 * need only plain sockets: an open port, a closed one and a listener with a full queue. Both
 * groups also run many probes from worker threads and check that results stay in the order of
 * their targets.
 */
#include "collectors/Probes.h"

#include "support/HttpServer.h"
#include "support/TestCertificates.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    // The system picks a free port, and the server closes on return, leaving the number without a
    // listener. Zero means that listening failed.
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0;
}

// Creates the certificates once for the suite and stops each test early when they could not be
// made.
class SiteProbe : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Everything stays on 127.0.0.1, whatever proxy the environment names.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        certificates = makeCertificates();
        if (!certificates)
            return;
        // This is a copy, so the added authority takes effect only once the configuration is set
        // back as the default.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(certificates->ca);
        QSslConfiguration::setDefaultConfiguration(tls);
    }

    // The certificates must not outlive the application and its TLS backend.
    static void TearDownTestSuite() { certificates.reset(); }

    void SetUp() override
    {
        // A fatal failure here keeps GoogleTest from running the test body, so the bodies can use
        // the certificates without checking them.
        ASSERT_TRUE(certificates) << "openssl could not make the certificates";
    }

    // Static because GoogleTest builds a new fixture object for each test, while the suite set-up
    // runs once.
    static inline std::optional<TestCertificates> certificates;
};

TEST_F(SiteProbe, StatusDecidesReachability)
{
    HttpServer server({certificates->server, certificates->ca}, certificates->serverKey);
    const QString host = server.hostAndPort();
    struct Case {
        int status;
        bool ok;
    };
    // The line lies between 499 and 500: a client error such as 404 still shows that the site
    // answers, a server error does not.
    for (const Case c :
         {Case{200, true}, Case{404, true}, Case{499, true}, Case{500, false}, Case{503, false}}) {
        server.answer(c.status);
        const ProbeResult r = RemoteCollector::site(host);
        EXPECT_EQ(r.name, host);
        EXPECT_EQ(r.host, host);
        EXPECT_EQ(r.ok, c.ok) << c.status;
        EXPECT_EQ(r.code, c.status);
        ASSERT_TRUE(r.ms) << c.status;
        EXPECT_GE(*r.ms, 0);
    }
    const QList<HttpServer::Request> requests = server.requests();
    // Five probes leave exactly five requests, so none is repeated. The assertion also guards the
    // indexing below.
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].path, "/");
    EXPECT_EQ(requests[0].header("User-Agent"), "Pelorix/1.0");
}

TEST_F(SiteProbe, AnswerThatIsNotHttpGivesCodeZero)
{
    HttpServer server({certificates->server, certificates->ca}, certificates->serverKey);
    server.answerNotHttp();
    const ProbeResult r = RemoteCollector::site(server.hostAndPort());
    EXPECT_FALSE(r.ok);
    // Code 0 with a time means that something answered, unlike the failures in the next test,
    // where both are absent.
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.ms);
}

TEST_F(SiteProbe, FailedRequestsHaveNoCodeAndNoTime)
{
    // A certificate that is not accepted and a refused connection must give the same result. The
    // first fails before any HTTP request is sent, which the empty request list confirms.
    HttpServer stranger({certificates->stranger}, certificates->strangerKey);
    for (const QString& host :
         {stranger.hostAndPort(), u"127.0.0.1:"_s + QString::number(closedPort())}) {
        const ProbeResult r = RemoteCollector::site(host);
        EXPECT_EQ(r, (ProbeResult{host, host, false, std::nullopt, std::nullopt}))
            << host.toStdString();
    }
    EXPECT_TRUE(stranger.requests().isEmpty());
}

TEST_F(SiteProbe, HostThatFormsNoAddressMakesNoRequest)
{
    // The last entry has a good address but a port above 65535. Each input still comes back
    // unchanged as name and host.
    for (const QString& host : {u"bad host"_s, u"a<b>"_s, u""_s, u"127.0.0.1:99999"_s}) {
        const ProbeResult r = RemoteCollector::site(host);
        EXPECT_EQ(r, (ProbeResult{host, host, false, std::nullopt, std::nullopt}))
            << host.toStdString();
    }
}

TEST_F(SiteProbe, ManyProbesFromWorkerThreadsKeepTheirOrder)
{
    // Even positions ask the server that answers 204 and odd ones the server that answers 502, so
    // a result in the wrong place shows up in its code.
    HttpServer up({certificates->server, certificates->ca}, certificates->serverKey);
    HttpServer down({certificates->server, certificates->ca}, certificates->serverKey);
    up.answer(204);
    down.answer(502);
    // Its own pool, so the threads and their clients end within the test.
    QThreadPool pool;
    QStringList hosts;
    for (int i = 0; i < 8; ++i)
        hosts << (i % 2 ? down.hostAndPort() : up.hostAndPort());
    const QList<ProbeResult> results =
        QtConcurrent::blockingMapped(&pool, hosts, RemoteCollector::site);
    ASSERT_EQ(results.size(), hosts.size());
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        EXPECT_EQ(results[i].host, hosts[i]);
        EXPECT_EQ(results[i].code, i % 2 ? 502 : 204);
    }
}

// A listener that never accepts, its queue already full: a further connection attempt stays
// unanswered instead of being refused.
class FullListener {
public:
    FullListener()
    {
        // The port stays 0, so bind lets the system choose one, and getsockname writes that choice
        // back into the address for the filler to connect to.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener, 0) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        // With a backlog of 0 one finished connection fills the queue.
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port is published only after the filler has connected, so 0 from port() means that
        // some step of the set-up failed.
        if (filler >= 0 && ::connect(filler, reinterpret_cast<sockaddr*>(&address), size) == 0)
            listening = ntohs(address.sin_port);
    }
    ~FullListener()
    {
        // Either descriptor may still be -1 after an early return from the constructor.
        if (filler >= 0)
            ::close(filler);
        if (listener >= 0)
            ::close(listener);
    }
    // A copy would close the same descriptors a second time.
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    quint16 port() const { return listening; }

private:
    int listener = -1;
    int filler = -1;
    quint16 listening = 0;
};

TEST(TcpProbe, ReadyPortGivesTimeAndNoCode)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // A listening socket is enough here, since the kernel completes the TCP handshake before
    // anyone accepts the connection.
    const ProbeResult r = RemoteCollector::tcp({u"NL-1"_s, u"127.0.0.1"_s, server.serverPort()}, 4);
    EXPECT_EQ(r.name, u"NL-1"_s);
    EXPECT_EQ(r.host, u"127.0.0.1"_s);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.code);
    ASSERT_TRUE(r.ms);
    EXPECT_GE(*r.ms, 0);
}

TEST(TcpProbe, TargetsThatNeverBecomeReady)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // With an open port of 40000 the shifted values below are 105536 and -25536, and both become
    // 40000 when cut to 16 bits.
    const qint64 open = server.serverPort();
    FullListener full;
    ASSERT_NE(full.port(), 0);
    struct Case {
        qint64 port;
        // In seconds: the 0.3 of the full queue is the 300 ms checked below.
        double timeout;
    };
    // Ports out of range are refused before any connection, even where their low 16 bits
    // would name the open port; the full queue runs into the time-out.
    for (const Case c : {Case{closedPort(), 4}, Case{open + 65536, 4}, Case{open - 65536, 4},
                         Case{-1, 4}, Case{full.port(), 0.3}}) {
        const AppConfig::Target target{u"edge"_s, u"127.0.0.1"_s, c.port};
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(RemoteCollector::tcp(target, c.timeout),
                  (ProbeResult{u"edge"_s, u"127.0.0.1"_s, false, std::nullopt, std::nullopt}))
            << c.port;
        // The full queue gives up only once its whole time-out has passed, never before.
        if (c.port == full.port()) {
            EXPECT_GE(clock.elapsed(), 300);
        }
    }
    EXPECT_FALSE(server.hasPendingConnections());
}

TEST(TcpProbe, ManyAtOnceFromWorkerThreads)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<AppConfig::Target> targets;
    // Targets 0, 3, 6 and 9 get a closed port and the rest the open one. Their names are their
    // positions, so the order can be checked as well.
    for (int i = 0; i < 12; ++i)
        targets.append(
            {QString::number(i), u"127.0.0.1"_s, i % 3 ? server.serverPort() : closedPort()});
    QThreadPool pool;
    const QList<ProbeResult> results = QtConcurrent::blockingMapped(
        &pool, targets, [](const AppConfig::Target& t) { return RemoteCollector::tcp(t, 4); });
    ASSERT_EQ(results.size(), targets.size());
    for (qsizetype i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(results[i].name, targets[i].name);
        EXPECT_EQ(results[i].ok, i % 3 != 0) << i;
        EXPECT_EQ(bool(results[i].ms), i % 3 != 0) << i;
    }
}

TEST(ProbeResultTest, IdIsNameThenHost)
{
    // The two parts are joined without a separator.
    EXPECT_EQ((ProbeResult{u"127.0.0.1:8443"_s, u"127.0.0.1:8443"_s}).id(),
              u"127.0.0.1:8443127.0.0.1:8443"_s);
    EXPECT_EQ((ProbeResult{u"NL-1"_s, u"127.0.0.1"_s}).id(), u"NL-1127.0.0.1"_s);
}

} // namespace
