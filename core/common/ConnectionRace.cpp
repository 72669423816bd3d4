/*
 * Connects to a host by starting staggered attempts on its addresses and keeping the first that
 * succeeds. start leads to next directly for a literal address, or through resolved after a
 * lookup; next then runs again from the delay timer or from lost until the addresses run out. The
 * over flag ends everything: won and fail both set it through abort before calling a handler, so
 * late timers, lookups and queued errors find nothing to do.
 */
#include "common/ConnectionRace.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

ConnectionRace::ConnectionRace(QString host, quint16 port, Handlers handlers)
    : host(std::move(host)), port(port), handlers(std::move(handlers))
{
    delay.setSingleShot(true);
    delay.setTimerType(Qt::PreciseTimer);
    connect(&delay, &QTimer::timeout, this, &ConnectionRace::next);
}

ConnectionRace::~ConnectionRace()
{
    abort();
}

void ConnectionRace::start()
{
    if (QHostAddress literal; literal.setAddress(host)) {
        addresses = {literal};
        return next();
    }
    lookup = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
        // Cleared first, so that an abort reached from resolved does not cancel a lookup that has
        // already finished.
        lookup = -1;
        resolved(info);
    });
}

void ConnectionRace::abort()
{
    over = true;
    delay.stop();
    if (lookup >= 0)
        QHostInfo::abortHostLookup(std::exchange(lookup, -1));
    for (const Attempt& attempt : attempts) {
        if (attempt.socket) {
            // Disconnected before closing, so the close cannot call back into this race.
            attempt.socket->disconnect(this);
            attempt.socket->abort();
        }
    }
}

QList<QHostAddress> ConnectionRace::interleaved(const QList<QHostAddress>& addresses)
{
    // Resolver order A6, B6, C4 gives first = A6, B6 and other = C4, hence A6, C4, B6.
    QList<QHostAddress> first, other;
    for (const QHostAddress& address : addresses) {
        if (first.contains(address) || other.contains(address))
            continue;
        (address.protocol() == addresses[0].protocol() ? first : other).append(address);
    }
    QList<QHostAddress> out;
    for (qsizetype i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size())
            out.append(first[i]);
        if (i < other.size())
            out.append(other[i]);
    }
    return out;
}

void ConnectionRace::resolved(const QHostInfo& info)
{
    if (over)
        return;
    addresses = interleaved(info.addresses());
    if (info.error() != QHostInfo::NoError || addresses.isEmpty())
        return fail(QAbstractSocket::HostNotFoundError);
    next();
}

void ConnectionRace::next()
{
    if (over || tried >= addresses.size())
        return;
    // The callbacks hold an index, not a pointer to the attempt, because a growing vector moves
    // its elements.
    const size_t index = attempts.size();
    attempts.push_back({handlers.make()});
    QTcpSocket* const socket = attempts.back().socket.get();
    // Each address is reached directly: a proxy would race itself.
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QTcpSocket::connected, this, [this, index] { won(index); });
    // Queued: a failure found at once inside connectToHost must not start the next attempt
    // from within it.
    connect(
        socket, &QTcpSocket::errorOccurred, this,
        [this, index](QAbstractSocket::SocketError error) { lost(index, error); },
        Qt::QueuedConnection);
    ++underWay;
    const QHostAddress address = addresses[tried++];
    socket->connectToHost(address, port);
    if (!over && tried < addresses.size())
        delay.start(attemptDelayMs);
}

void ConnectionRace::won(size_t attempt)
{
    if (over)
        return;
    // Moved out before abort, which skips empty sockets and so closes only the losers.
    Socket winner = std::move(attempts[attempt].socket);
    winner->disconnect(this);
    abort();
    handlers.connected(std::move(winner));
}

void ConnectionRace::lost(size_t attempt, QAbstractSocket::SocketError error)
{
    // A failure already queued when the race or this attempt ended changes nothing.
    if (over || std::exchange(attempts[attempt].failed, true))
        return;
    attempts[attempt].socket->disconnect(this);
    attempts[attempt].socket->abort();
    --underWay;
    // Goes on at once instead of waiting out the delay; next arms it again if more addresses
    // remain.
    if (tried < addresses.size()) {
        delay.stop();
        return next();
    }
    // Earlier attempts may still connect after the last address was started, so only the failure
    // that leaves none under way is reported.
    if (underWay == 0)
        fail(error);
}

void ConnectionRace::fail(QAbstractSocket::SocketError error)
{
    abort();
    handlers.failed(error);
}
