#include "platform/ConnectionRace.h"
#include "platform/Descriptors.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <variant>

using namespace Qt::StringLiterals;

namespace {

QList<QHostAddress> addresses(std::initializer_list<const char*> texts)
{
    QList<QHostAddress> out;
    for (const char* text : texts)
        out.append(QHostAddress(QString::fromLatin1(text)));
    return out;
}

// The race's end: the socket it handed over, or the error it failed with; none by `ms`.
using End = std::variant<std::monostate, ConnectionRace::Socket, QAbstractSocket::SocketError>;

End race(const QString& host, quint16 port, int ms = 10000)
{
    QEventLoop loop;
    End end;
    ConnectionRace race(host, port,
                        {[] { return std::make_unique<QTcpSocket>(); },
                         [&](ConnectionRace::Socket s) {
                             end = std::move(s);
                             loop.quit();
                         },
                         [&](QAbstractSocket::SocketError e) {
                             end = e;
                             loop.quit();
                         }});
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    race.start();
    if (std::holds_alternative<std::monostate>(end))
        loop.exec();
    return end;
}

} // namespace

TEST(ConnectionRace, TheFamiliesTakeTurnsFromTheResolversFirst)
{
    const struct {
        QList<QHostAddress> resolved, tried;
    } cases[] = {
        {addresses({"2001:db8::1", "2001:db8::2", "192.0.2.1", "192.0.2.2"}),
         addresses({"2001:db8::1", "192.0.2.1", "2001:db8::2", "192.0.2.2"})},
        {addresses({"192.0.2.1", "2001:db8::1", "2001:db8::2", "2001:db8::3"}),
         addresses({"192.0.2.1", "2001:db8::1", "2001:db8::2", "2001:db8::3"})},
        {addresses({"192.0.2.1", "192.0.2.2", "2001:db8::1"}),
         addresses({"192.0.2.1", "2001:db8::1", "192.0.2.2"})},
        {addresses({"192.0.2.2", "192.0.2.1"}), addresses({"192.0.2.2", "192.0.2.1"})},
        {addresses({"2001:db8::1", "192.0.2.1", "2001:db8::1", "192.0.2.1"}),
         addresses({"2001:db8::1", "192.0.2.1"})},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionRace::interleaved(c.resolved), c.tried)
            << QDebug::toString(c.resolved).toStdString();
}

TEST(ConnectionRace, HandsOverTheConnectionOrSaysWhyThereIsNone)
{
    QTcpServer open;
    ASSERT_TRUE(open.listen(QHostAddress::LocalHost));
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }

    End reached = race(u"127.0.0.1"_s, open.serverPort());
    ASSERT_TRUE(std::holds_alternative<ConnectionRace::Socket>(reached));
    const ConnectionRace::Socket& socket = std::get<ConnectionRace::Socket>(reached);
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(socket->peerPort(), open.serverPort());
    // The owner's from now on: the race's end has not closed it.
    EXPECT_TRUE(open.hasPendingConnections() || open.waitForNewConnection(10000));

    const struct {
        QString host;
        quint16 port;
        QAbstractSocket::SocketError error;
    } failures[] = {
        {u"127.0.0.1"_s, closed, QAbstractSocket::ConnectionRefusedError},
        {u""_s, open.serverPort(), QAbstractSocket::HostNotFoundError}, // no name to resolve
    };
    for (const auto& f : failures) {
        const End end = race(f.host, f.port);
        ASSERT_TRUE(std::holds_alternative<QAbstractSocket::SocketError>(end))
            << f.host.toStdString();
        EXPECT_EQ(std::get<QAbstractSocket::SocketError>(end), f.error) << f.host.toStdString();
    }
}

// While the table has no room beyond the reserve, a race makes no attempt, as though the
// address did not answer yet; once room is lent to its thread, it connects within its retry.
TEST(ConnectionRace, MakesNoAttemptWhileTheTableHasNoRoomForIt)
{
    QTcpServer open;
    ASSERT_TRUE(open.listen(QHostAddress::LocalHost));
    // Every descriptor beyond the reserve claimed, as an outage's attempts would hold them, once
    // the lookups of earlier tests have given theirs back.
    std::optional<Descriptors::Claim> outage;
    for (QDeadlineTimer settled(5000);
         !(outage = Descriptors::claim(Descriptors::left() - Descriptors::reserve())) &&
         !settled.hasExpired();)
        QThread::msleep(20);
    // And a few of the reserve, for threads of earlier tests that end meanwhile.
    const std::optional<Descriptors::Claim> ending =
        Descriptors::claim(16, Descriptors::Share::one);
    ASSERT_TRUE(outage && ending);
    ASSERT_FALSE(Descriptors::claim(1));

    QEventLoop loop;
    std::optional<ConnectionRace::Socket> reached;
    ConnectionRace race(u"127.0.0.1"_s, open.serverPort(),
                        {[] { return std::make_unique<QTcpSocket>(); },
                         [&](ConnectionRace::Socket s) {
                             reached = std::move(s);
                             loop.quit();
                         },
                         [&](QAbstractSocket::SocketError) { loop.quit(); }});
    race.start();
    QTimer::singleShot(3 * ConnectionRace::attemptDelayMs, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(reached) << "connected without room";
    EXPECT_FALSE(open.hasPendingConnections());

    // Room lent to the race's thread, as to a probe's call, is taken although the table has none.
    const Descriptors::Lend lent(outage->split(ConnectionRace::firstRoom));
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (!reached)
        loop.exec();
    ASSERT_TRUE(reached);
    EXPECT_EQ((*reached)->state(), QAbstractSocket::ConnectedState);
}
