/*
 * Sends messages to a local HTTP server and checks both the request that arrives and the result
 * that is reported. A send goes from the settings to the env file, to the token in it and then to
 * one POST; a step that fails before the POST ends with a result of its own and leaves the server
 * without a request. Table tests cover the parts that need no network: finding the token, wording
 * results, fitting text and naming transport errors. TelegramAlerts keeps the base address, the
 * stored settings and the last result for the whole process, so the fixture sets the first two
 * anew before each of its tests.
 */
#include "health/TelegramSendResult.h"

#include "config/TelegramAlerts.h"
#include "support/HttpServer.h"
#include "support/NetworkNamespace.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Result = TelegramSendResult;

namespace {

TEST(TelegramToken, FirstBotTokenLineWithoutQuotesAndBlanks)
{
    struct Case {
        const char* env;
        std::optional<QString> token;
    };
    // The first line that starts with BOT_TOKEN= decides, even when its value is empty: the row
    // with "later" gives no token. Quotes and blanks are stripped from both ends in any mix, but a
    // blank inside stays, as in "12 3". A leading blank, "export" or lower case keeps a line from
    // matching.
    const Case cases[] = {
        {"BOT_TOKEN=123:abc", u"123:abc"_s},
        {"BOT_TOKEN=\"123:abc\"", u"123:abc"_s},
        {"BOT_TOKEN='123:abc'  ", u"123:abc"_s},
        {"BOT_TOKEN=123:abc\r\nCHAT=1\r\n", u"123:abc"_s},
        {"BOT_TOKEN=\"' 123:abc '\"\r", u"123:abc"_s},
        {"BOT_TOKEN=12 3", u"12 3"_s},
        {"\n\nNAME=bot\nBOT_TOKEN=first\nBOT_TOKEN=second\n", u"first"_s},
        {"BOT_TOKEN=\"\" \nBOT_TOKEN=later", std::nullopt},
        {"BOT_TOKEN=", std::nullopt},
        {" BOT_TOKEN=123:abc", std::nullopt},
        {"export BOT_TOKEN=123:abc", std::nullopt},
        {"bot_token=123:abc", std::nullopt},
        {"TOKEN=123:abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TelegramAlerts::token(QString::fromUtf8(c.env)), c.token) << c.env;
}

TEST(TelegramSendResultText, EveryCase)
{
    struct Case {
        Result result;
        bool ok;
        QString text;
    };
    // Four statuses have a wording of their own and the others share the general one, including 0,
    // which stands for an answer that was not valid HTTP. An empty network reason leaves out the
    // colon as well.
    const Case cases[] = {
        {Result::http(400), false, u"неверный chat id (HTTP 400)"_s},
        {Result::http(401), false, u"Telegram отклонил токен (HTTP 401)"_s},
        {Result::http(403), false, u"бот заблокирован в чате (HTTP 403)"_s},
        {Result::http(429), false, u"слишком часто (HTTP 429)"_s},
        {Result::http(500), false, u"ошибка Telegram (HTTP 500)"_s},
        {Result::http(0), false, u"ошибка Telegram (HTTP 0)"_s},
        {Result::network({}), false, u"нет связи с Telegram"_s},
        {Result::network(u"таймаут"_s), false, u"нет связи с Telegram: таймаут"_s},
        {Result::sent(), true, u"отправлено"_s},
        {Result::notConfigured(), false, u"не настроено (раздел telegram в config.json)"_s},
        {Result::noEnv(), false, u"нет файла .env бота"_s},
        {Result::noToken(), false, u"в .env нет BOT_TOKEN"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.ok(), c.ok) << c.text.toStdString();
        EXPECT_EQ(c.result.text(), c.text);
    }
    // Equality covers the status or the reason, not only the kind of result; the send tests below
    // rely on that to tell one status from another.
    EXPECT_EQ(Result::http(500), Result::http(500));
    EXPECT_NE(Result::http(500), Result::http(502));
    EXPECT_NE(Result::network(u"a"_s), Result::network(u"b"_s));
    EXPECT_NE(Result::noEnv(), Result::noToken());
}

// A local Bot API server, a temporary home with an env file, and settings that name both.
class TelegramSend : public testing::Test {
protected:
    // Connects directly, so that a proxy configured on the machine does not get the requests meant
    // for the local server.
    static void SetUpTestSuite() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    // Clears stored settings that an earlier test may have left. The env file has another line
    // first, quotes and a CRLF, so each ordinary send goes through the token parsing too.
    void SetUp() override
    {
        TelegramAlerts::setBaseAddressForTests(server.baseUrl());
        TelegramAlerts::use(std::nullopt);
        home.write(u"bot/.env"_s, "CHAT=1\nBOT_TOKEN=\"123:abc\"\r\n");
    }

    TempHome home;
    HttpServer server;
    // The chat id does not fit in 32 bits, so a narrowing anywhere on the way to the JSON would
    // show. The path is relative to the temporary home.
    const AppConfig::Telegram settings{-1001234567890, u"bot/.env"_s};
};

TEST_F(TelegramSend, PostsPlainJsonToTheBotAddress)
{
    const QString message = u"Pelorix: диск \"vps\" <b>90%</b>\nвторая строка"_s;
    EXPECT_EQ(TelegramAlerts::sendResult(message, settings), Result::sent());
    EXPECT_EQ(TelegramAlerts::lastResult(), Result::sent());

    const QList<HttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const HttpServer::Request& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/bot123:abc/sendMessage");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // Compared byte for byte: the id must be a bare integer, without quotes or an exponent. The
    // raw literals keep their backslashes, so the expected body holds the JSON escapes \" and \n.
    EXPECT_EQ(r.body, R"({"chat_id":-1001234567890,"text":")" +
                          QByteArray(R"(Pelorix: диск \"vps\" <b>90%</b>\nвторая строка"})"));
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    // With no other key there is no parse mode, so "<b>" arrives as literal text.
    EXPECT_EQ(body.keys(), (QStringList{u"chat_id"_s, u"text"_s}));
    EXPECT_EQ(body[u"text"_s].toString(), message);
}

TEST_F(TelegramSend, StatusesOfTheBotApi)
{
    struct Case {
        int status;
        Result result;
    };
    for (const Case& c : {Case{200, Result::sent()}, Case{400, Result::http(400)},
                          Case{401, Result::http(401)}, Case{403, Result::http(403)},
                          Case{429, Result::http(429)}, Case{500, Result::http(500)}}) {
        server.answer(c.status);
        const Result result = TelegramAlerts::sendResult(u"x"_s, settings);
        EXPECT_EQ(result, c.result) << c.status;
        EXPECT_EQ(TelegramAlerts::lastResult(), c.result) << c.status;
    }
    // The peer did answer, so this is status 0 and not a network failure.
    server.answerNotHttp();
    EXPECT_EQ(TelegramAlerts::sendResult(u"x"_s, settings), Result::http(0));
}

TEST_F(TelegramSend, StoredSettingsAreUsedWhenNoneAreGiven)
{
    // Without an argument the stored settings apply, and the fixture has cleared them. The refusal
    // is still recorded as the last result.
    EXPECT_EQ(TelegramAlerts::sendResult(u"x"_s), Result::notConfigured());
    EXPECT_EQ(TelegramAlerts::lastResult(), Result::notConfigured());
    EXPECT_FALSE(TelegramAlerts::send(u"x"_s));
    EXPECT_TRUE(server.requests().isEmpty());

    TelegramAlerts::use(settings);
    EXPECT_TRUE(TelegramAlerts::send(u"x"_s));
    EXPECT_EQ(TelegramAlerts::lastResult(), Result::sent());
    server.answer(401);
    EXPECT_FALSE(TelegramAlerts::send(u"x"_s));
    EXPECT_EQ(TelegramAlerts::lastResult(), Result::http(401));
    // One request for the 200 and one for the 401: a refused send is not repeated.
    EXPECT_EQ(server.requests().size(), 2);
    // The stored settings outlive the fixture, so they are cleared for tests outside it.
    TelegramAlerts::use(std::nullopt);
}

TEST_F(TelegramSend, EnvFileWithoutAUsableToken)
{
    home.write(u"no-token.env"_s, "CHAT=1\n export BOT_TOKEN=1\n");
    home.write(u"empty-token.env"_s, "BOT_TOKEN=\" \"\nBOT_TOKEN=123:abc\n");
    home.write(u"blank-inside.env"_s, "BOT_TOKEN=123 abc\n");
    home.write(u"not-utf8.env"_s, "BOT_TOKEN=123:\xff\xfe\n");
    makeFifo(home.path() + u"/fifo.env"_s); // would block a reader for ever
    struct Case {
        QString env;
        Result result;
    };
    // A file that cannot be read as text counts as no env file: a missing one, a directory ("bot"
    // exists because of SetUp), a FIFO or invalid UTF-8. A readable file without a usable token is
    // the other case; that includes "123 abc", which token() would return but a send refuses.
    for (const Case& c :
         {Case{u"missing.env"_s, Result::noEnv()}, Case{u"bot"_s, Result::noEnv()},
          Case{u"fifo.env"_s, Result::noEnv()}, Case{u"not-utf8.env"_s, Result::noEnv()},
          Case{u"no-token.env"_s, Result::noToken()}, Case{u"empty-token.env"_s, Result::noToken()},
          Case{u"blank-inside.env"_s, Result::noToken()}}) {
        const Result result = TelegramAlerts::sendResult(u"x"_s, AppConfig::Telegram{42, c.env});
        EXPECT_EQ(result, c.result) << c.env.toStdString();
        EXPECT_EQ(TelegramAlerts::lastResult(), c.result);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TelegramSend, WholeSendIsBoundedAtTenSeconds)
{
    // Every byte of the body comes well inside the transfer time-out, for 30 s; only a bound
    // on the whole ends it. The status had come, and that is what counts.
    server.answerSlowly();
    QElapsedTimer clock;
    clock.start();
    const Result result = TelegramAlerts::sendResult(u"x"_s, settings);
    // The five seconds above the bound are slack for a slow machine, yet still far below the 30 s
    // that the body would take.
    EXPECT_LT(clock.elapsed(), 15'000);
    EXPECT_EQ(result, Result::sent());
}

TEST_F(TelegramSend, LongTextIsCutToTelegramsLimit)
{
    EXPECT_EQ(TelegramAlerts::sendResult(QString(5000, u'ж'), settings), Result::sent());
    const QList<HttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const QString sent = QJsonDocument::fromJson(requests[0].body)[u"text"_s].toString();
    // The ellipsis counts towards the 4096 units, so 4095 letters remain of the 5000.
    EXPECT_EQ(sent, QString(4095, u'ж') + u'…');
}

TEST(TelegramText, FittedToTheLimit)
{
    const QString emoji = u"😀"_s; // two UTF-16 units
    // The last two rows guard the surrogate pair. With 4094 letters the emoji takes units 4095 and
    // 4096, so a cut after 4095 would halve it; it is dropped whole and the result has 4095 units.
    // With 4093 letters the same cut falls right behind the emoji, which stays, and the result has
    // 4096.
    const struct {
        QString text;
        QString fitted;
    } cases[] = {
        {QString(), QString()},
        {QString(4096, u'a'), QString(4096, u'a')},
        {QString(4097, u'a'), QString(4095, u'a') + u'…'},
        {QString(4094, u'a') + emoji + u"b"_s, QString(4094, u'a') + u'…'},
        {QString(4093, u'a') + emoji + u"bc"_s, QString(4093, u'a') + emoji + u'…'},
    };
    for (const auto& c : cases) {
        const QString out = TelegramAlerts::fitted(c.text);
        EXPECT_EQ(out, c.fitted) << c.text.size();
        EXPECT_LE(out.size(), 4096);
    }
}

TEST(TelegramText, TransportErrorsByTheirMeaning)
{
    using E = QNetworkReply::NetworkError;
    // Errors without a wording of their own show their number in Qt's enum, such as 6 for the
    // handshake, so that the text still tells them apart. NoError gives an empty reason.
    const struct {
        E error;
        QString reason;
    } cases[] = {
        {E::TimeoutError, u"таймаут"_s},
        // What Qt 6 gives for a network or host that cannot be reached.
        {E::UnknownNetworkError, u"нет интернета"_s},
        {E::TemporaryNetworkFailureError, u"нет интернета"_s},
        {E::NetworkSessionFailedError, u"нет интернета"_s},
        {E::HostNotFoundError, u"не найден сервер"_s},
        {E::ConnectionRefusedError, u"соединение не установлено"_s},
        {E::RemoteHostClosedError, u"соединение не установлено"_s},
        {E::SslHandshakeFailedError, u"код 6"_s},
        {E::ProxyConnectionRefusedError, u"код 101"_s},
        {E::NoError, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelegramAlerts::reason(c.error), c.reason) << int(c.error);
}

TEST_F(TelegramSend, TokenFixedInTheFileCountsAtTheNextSend)
{
    // The file is read again for each send: neither the token nor its absence may be remembered,
    // or a corrected file would need a restart.
    home.write(u"bot/.env"_s, "BOT_TOKEN=\n");
    EXPECT_EQ(TelegramAlerts::sendResult(u"x"_s, settings), Result::noToken());
    home.write(u"bot/.env"_s, "BOT_TOKEN=456:def\n");
    EXPECT_EQ(TelegramAlerts::sendResult(u"x"_s, settings), Result::sent());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/bot456:def/sendMessage");
}

TEST_F(TelegramSend, ClosedPortIsNoConnection)
{
    quint16 closed = 0;
    {
        // Listening lets the system pick a free port; the end of the block closes it, so a
        // connection to that port is then refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    TelegramAlerts::setBaseAddressForTests(u"http://127.0.0.1:"_s + QString::number(closed));
    const Result result = TelegramAlerts::sendResult(u"x"_s, settings);
    EXPECT_EQ(result, Result::network(u"соединение не установлено"_s));
    EXPECT_EQ(result.text(), u"нет связи с Telegram: соединение не установлено"_s);
}

// A network namespace of its own with the loopback device down: no network at all, as on a
// machine without a connection. The test runs itself again inside one.
TEST_F(TelegramSend, UnreachableNetworkIsNoInternet)
{
    // The variable marks the run inside the namespace. This branch has to come first and return,
    // or the child would start a child of its own without end.
    if (qEnvironmentVariableIsSet("PELORIX_IN_EMPTY_NETNS")) {
        TelegramAlerts::setBaseAddressForTests(u"http://127.0.0.1:9"_s);
        EXPECT_EQ(TelegramAlerts::sendResult(u"x"_s, settings),
                  Result::network(u"нет интернета"_s));
        return;
    }
    // A trial run with /bin/true finds out whether namespaces can be made here; where they cannot,
    // the test is skipped, not failed.
    if (QProcess::execute(u"/usr/bin/unshare"_s,
                          NetworkNamespace::unshareArguments() << u"/bin/true"_s) != 0)
        GTEST_SKIP() << "no network namespaces here";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PELORIX_IN_EMPTY_NETNS"_s, u"1"_s);
    child.setProcessEnvironment(env);
    // Passes the child's output through, so that its failed assertions appear in this run's log.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The link is resolved here because inside unshare /proc/self/exe would name unshare itself.
    // The filter repeats this test's name, so renaming the test means changing it too; otherwise
    // the child would not run it.
    child.start(u"/usr/bin/unshare"_s,
                NetworkNamespace::unshareArguments()
                    << QFileInfo(u"/proc/self/exe"_s).symLinkTarget()
                    << u"--gtest_filter=TelegramSend.UnreachableNetworkIsNoInternet"_s);
    ASSERT_TRUE(child.waitForFinished(60'000));
    // Checked before the exit code, which means nothing after a crash.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

// Waits the whole ten seconds of the request's time-out.
TEST_F(TelegramSend, ServerThatNeverAnswersTimesOut)
{
    server.answerNever();
    const Result result = TelegramAlerts::sendResult(u"x"_s, settings);
    EXPECT_EQ(result, Result::network(u"таймаут"_s));
    EXPECT_EQ(result.text(), u"нет связи с Telegram: таймаут"_s);
    // The request did arrive, so the time ran out while waiting for the answer, and the time-out
    // caused no second attempt.
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
