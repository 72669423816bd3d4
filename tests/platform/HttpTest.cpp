#include "platform/Http.h"

#include "support/HttpServer.h"

#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// OpenSSL's clean-up at exit races the last steps of Qt's threads that end just before it and
// crashes the program as it ends; kept, the library does no clean-up for them to race.
TEST(TlsLibrary, KeptUntilExitItIsNotCleanedUpThen)
{
    const struct {
        QStringList arguments;
        QByteArray said;
    } cases[] = {
        {{}, "cleaned up\n"}, // the library's own way, which the probe must see
        {{u"keep"_s}, "kept\n"},
    };
    for (const auto& c : cases) {
        QProcess probe;
        probe.start(QStringLiteral(PELORIX_TLS_EXIT_PROBE), c.arguments);
        ASSERT_TRUE(probe.waitForFinished(20000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0) << "no TLS in Qt's network plugin";
        EXPECT_EQ(probe.readAllStandardOutput(), c.said) << c.arguments.join(u' ').toStdString();
    }
}

// The program's end does not wait for a peer that never answers: what is under way then ends as
// cancelled, and so does a call made after it.
TEST(Http, AnEndingApplicationCancelsWhatWaitsAndWhatComesAfter)
{
    QProcess probe;
    probe.start(QStringLiteral(PELORIX_HTTP_EXIT_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(30000)) << "the program's end waited for the peer";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardOutput(), "under way: cancelled\nafter: cancelled\n");
}

namespace {

QNetworkRequest requestTo(const HttpServer& server, const QString& path = u"/"_s)
{
    return QNetworkRequest(QUrl(server.baseUrl() + path));
}

} // namespace

// A body is read where the caller asks for it, by its length, as chunks or up to the close, and
// refused once it passes the caller's bound or breaks off; one request each time.
TEST(Http, AnAnswersBodyIsReadWithinItsBound)
{
    constexpr qsizetype bound = 1000;
    const QByteArray full(bound, 'b');
    const struct {
        const char* peer;
        QByteArray answer; // raw; empty: a body without end
        bool chunked = false;
        std::optional<QByteArray> body; // none: refused
    } cases[] = {
        {"by its length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, "hello"},
        {"by its length, the whole bound", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + full,
         false, full},
        {"as chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5;name=value\r\nhello\r\nA\r\n, chunked!\r\n0\r\nTrailer: x\r\n\r\n",
         false, "hello, chunked!"},
        {"up to the close", "HTTP/1.1 200 OK\r\n\r\nuntil the end", false, "until the end"},
        {"empty, by its status", "HTTP/1.1 204 No Content\r\n\r\n", false, ""},
        {"longer than the bound by its length",
         "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n" + full + 'b'},
        {"with a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello"},
        {"in chunks longer than the bound",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3E8\r\n" + full +
             "\r\n1\r\nb\r\n0\r\n\r\n"},
        {"in chunks that are not chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"},
        {"longer than the bound up to the close", "HTTP/1.1 200 OK\r\n\r\n" + full + 'b'},
        {"broken off before its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"},
        {"broken off between chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"},
        {"without end up to the close", {}},
        {"without end in chunks", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        HttpServer server;
        if (c.answer.isEmpty())
            server.answerEndlessly(c.chunked);
        else
            server.answerRaw(c.answer);
        QElapsedTimer clock;
        clock.start();
        const Http::Outcome outcome = Http::post(requestTo(server), "{}", 8000, bound);
        EXPECT_LT(clock.elapsed(), 4000) << "refused only at the time-out";
        if (c.body) {
            EXPECT_EQ(outcome.error, QNetworkReply::NoError);
            EXPECT_EQ(outcome.status, c.answer.startsWith("HTTP/1.1 204") ? 204 : 200);
            EXPECT_EQ(outcome.body, *c.body);
        } else {
            EXPECT_NE(outcome.error, QNetworkReply::NoError);
            EXPECT_FALSE(outcome.status);
            EXPECT_TRUE(outcome.body.isEmpty());
        }
        EXPECT_EQ(server.requests().size(), 1);
    }
}

// A redirect to a scheme other than http and https is not followed, whatever the scheme's port.
TEST(Http, RedirectToAnotherSchemeIsRefused)
{
    HttpServer there;
    there.answer(200);
    HttpServer moved;
    moved.answer(302, {},
                 "Location: ftp://127.0.0.1:" + QByteArray::number(there.port()) + "/\r\n");
    const Http::Outcome outcome = Http::head(requestTo(moved), 8000);
    EXPECT_FALSE(outcome.status);
    EXPECT_EQ(outcome.error, QNetworkReply::ProtocolUnknownError);
    EXPECT_EQ(moved.requests().size(), 1);
    EXPECT_TRUE(there.requests().isEmpty());
}
