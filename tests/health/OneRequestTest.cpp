// A Telegram send and a site probe each send their request once, whatever the peer does with
// the connection: a lost connection is one failed attempt, never a second request. Nothing is
// sent to a peer whose certificate names another host; a redirect the probe does not follow
// (past 50, to http, to another scheme) fails the probe; only a well-formed status line within
// the head's bound is an answer.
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

// A head of about `size` bytes: a status line, cookies, an empty body.
QByteArray headOf(qsizetype size)
{
    QByteArray head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; head.size() < size; ++i)
        head += "Set-Cookie: c" + QByteArray::number(i) + '=' + QByteArray(1000, 'x') + "\r\n";
    return head + "Content-Length: 0\r\n\r\n";
}

TEST_F(OneRequest, EachPeerGetsOneRequestAndItsResult)
{
    // Where a redirect from https to http would lead.
    HttpServer plain;
    plain.answer(200);
    const ProbeResult failed{{}, {}, false, std::nullopt, std::nullopt};
    const ProbeResult notHttp{{}, {}, false, 0, 0};
    const struct {
        const char* peer;
        std::function<void(HttpServer&)> behave;
        Result sent;
        ProbeResult probed; // name and host are filled in below; ms only tells presence
        int heads = 1;      // the probe's requests, one per connection
        bool otherName = false; // shows a trusted certificate for another name
    } cases[] = {
        {"reads the request and closes", &HttpServer::answerByClosing,
         Result::network(u"соединение не установлено"_s), failed},
        {"answers garbage", &HttpServer::answerNotHttp, Result::http(0), notHttp},
        {"resets", &HttpServer::answerByResetting, Result::network(u"соединение не установлено"_s),
         failed},
        {"answers 200",
         [](HttpServer& s) { s.answer(200); },
         Result::sent(),
         {{}, {}, true, 200, 0}},
        {"shows a trusted certificate for another name", [](HttpServer& s) { s.answer(200); },
         Result::network(u"код 6"_s), failed, 0, true},
        {"redirects to http",
         [&](HttpServer& s) {
             s.answer(301, {}, "Location: " + plain.baseUrl("http").toLatin1() + "/\r\n");
         },
         Result::http(301), failed},
        {"redirects to itself for ever",
         [](HttpServer& s) { s.answer(302, {}, "Location: /\r\n"); }, Result::http(302), failed,
         51},
        {"redirects to an unknown scheme",
         [](HttpServer& s) { s.answer(302, {}, "Location: ftp://127.0.0.1/\r\n"); },
         Result::http(302), failed},
        {"answers status 2000000",
         [](HttpServer& s) { s.answerRaw("HTTP/1.1 2000000 Whatever\r\n\r\n"); }, Result::http(0),
         notHttp},
        {"answers status 099", [](HttpServer& s) { s.answerRaw("HTTP/1.1 099 Whatever\r\n\r\n"); },
         Result::http(0), notHttp},
        {"answers another version of HTTP",
         [](HttpServer& s) { s.answerRaw("HTTP/2.0 200 OK\r\n\r\n"); }, Result::http(0), notHttp},
        {"answers a status line without a reason",
         [](HttpServer& s) { s.answerRaw("HTTP/1.0 204\r\n\r\n"); },
         Result::http(204),
         {{}, {}, true, 204, 0}},
        {"answers a head of 100 KiB",
         [](HttpServer& s) { s.answerRaw(headOf(100 * 1024)); },
         Result::sent(),
         {{}, {}, true, 200, 0}},
        {"answers a head of 300 KiB", [](HttpServer& s) { s.answerRaw(headOf(300 * 1024)); },
         Result::http(0), notHttp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        HttpServer server(c.otherName ? QList{certificates->named, certificates->ca}
                                      : QList{certificates->server, certificates->ca},
                          c.otherName ? certificates->namedKey : certificates->serverKey);
        c.behave(server);
        const int posts = c.otherName ? 0 : 1;

        TelegramAlerts::setBaseAddressForTests(server.baseUrl("https"));
        EXPECT_EQ(TelegramAlerts::sendResult(u"x"_s, AppConfig::Telegram{42, u"bot/.env"_s}),
                  c.sent);
        QList<HttpServer::Request> requests = server.requests();
        ASSERT_EQ(requests.size(), posts);
        if (posts) {
            EXPECT_EQ(requests[0].method, "POST");
        }

        const ProbeResult r = RemoteCollector::site(server.hostAndPort());
        EXPECT_EQ(r.ok, c.probed.ok);
        EXPECT_EQ(r.code, c.probed.code);
        EXPECT_EQ(bool(r.ms), bool(c.probed.ms));
        requests = server.requests();
        ASSERT_EQ(requests.size(), posts + c.heads);
        for (qsizetype i = posts; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].method, "HEAD");
    }
    EXPECT_TRUE(plain.requests().isEmpty());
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
