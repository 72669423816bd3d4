// A Telegram send and a site probe each send their request once, whatever the peer does with
// the connection: a lost connection is one failed attempt, never a second request.
#include "collectors/Probes.h"
#include "health/TelegramSendResult.h"

#include "support/HttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <QNetworkProxy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Result = TelegramSendResult;

namespace {

class OneRequest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        certificates = makeCertificates();
        if (certificates)
            trusted.emplace(certificates->ca);
    }

    // The certificates must not outlive the application and its TLS backend.
    static void TearDownTestSuite()
    {
        trusted.reset();
        certificates.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(certificates) << "openssl could not make the certificates";
        home.write(u"bot/.env"_s, "BOT_TOKEN=123:abc\n");
    }

    void TearDown() override
    {
        TelegramAlerts::setBaseAddressForTests(u"https://api.telegram.org"_s);
    }

    static inline std::optional<TestCertificates> certificates;
    static inline std::optional<TrustedCa> trusted;
    TempHome home;
};

TEST_F(OneRequest, EachPeerGetsOneRequestAndItsResult)
{
    const struct {
        const char* peer;
        std::function<void(HttpServer&)> behave;
        Result sent;
        ProbeResult probed; // name and host are filled in below; ms only tells presence
    } cases[] = {
        {"reads the request and closes", &HttpServer::answerByClosing,
         Result::network(u"соединение не установлено"_s), {{}, {}, false, std::nullopt, std::nullopt}},
        {"answers garbage", &HttpServer::answerNotHttp, Result::http(0), {{}, {}, false, 0, 0}},
        {"resets", &HttpServer::answerByResetting,
         Result::network(u"соединение не установлено"_s), {{}, {}, false, std::nullopt, std::nullopt}},
        {"answers 200", [](HttpServer& s) { s.answer(200); }, Result::sent(),
         {{}, {}, true, 200, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        HttpServer server({certificates->server, certificates->ca}, certificates->serverKey);
        c.behave(server);

        TelegramAlerts::setBaseAddressForTests(server.baseUrl("https"));
        EXPECT_EQ(TelegramAlerts::sendResult(u"x"_s, AppConfig::Telegram{42, u"bot/.env"_s}),
                  c.sent);
        QList<HttpServer::Request> requests = server.requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].method, "POST");

        const ProbeResult r = RemoteCollector::site(server.hostAndPort());
        EXPECT_EQ(r.ok, c.probed.ok);
        EXPECT_EQ(r.code, c.probed.code);
        EXPECT_EQ(bool(r.ms), bool(c.probed.ms));
        requests = server.requests();
        ASSERT_EQ(requests.size(), 2);
        EXPECT_EQ(requests[1].method, "HEAD");
    }
}

// The probe follows a redirect to its new address, as a browser would, and reports where it
// ended; each address gets its one request.
TEST_F(OneRequest, ProbeFollowsARedirectOnce)
{
    HttpServer moved({certificates->server, certificates->ca}, certificates->serverKey);
    HttpServer there({certificates->server, certificates->ca}, certificates->serverKey);
    moved.answer(301, {}, "Location: " + there.baseUrl("https").toLatin1() + "/new\r\n");
    there.answer(204);
    const ProbeResult r = RemoteCollector::site(moved.hostAndPort());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.code, 204);
    ASSERT_EQ(moved.requests().size(), 1);
    ASSERT_EQ(there.requests().size(), 1);
    EXPECT_EQ(there.requests()[0].method, "HEAD");
    EXPECT_EQ(there.requests()[0].path, "/new");
}

} // namespace
