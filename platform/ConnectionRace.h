#pragma once

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

// One TCP connection to a host, its addresses raced as RFC 8305 ("Happy Eyeballs") describes:
// the name is resolved once, the first address is tried, and the next one, the families taking
// turns, 250 ms later or as soon as the attempt before it fails; the first attempt that
// connects is handed over and every other is closed. A dual-stack host whose one path is broken
// is so reached over the other, where trying the addresses one after another would spend the
// caller's whole time-out on the first. At most `maxUnderWay` attempts are open at once: the
// next one closes the oldest first, once that one has had `leastAttemptMs`, so a name of many
// addresses that all drop packets holds a few sockets, not one for every 250 ms of the
// caller's bound. An attempt that fails or is closed gives its socket back at once, so a race
// holds no more than `maxUnderWay` sockets whatever its addresses do.
//
// No attempt and no lookup starts while it would take one of the descriptors the process keeps
// for the rest of the program (Descriptors::reserve): the race waits for room instead, as long
// as its owner lets it. Room lent to its thread (Descriptors::Lend) is taken first.
//
// Names are looked up on threads of their own, one lookup per name under way however many
// races ask for it, many names at once: a slow resolver costs each race its own wait, not the
// waits of the names queued before it.
//
// It lives on one thread with a running event loop. It has no time-out of its own: the owner's
// bound ends it with `abort` or by destroying it, which closes every attempt under way.
class ConnectionRace : public QObject {
public:
    using Socket = std::unique_ptr<QTcpSocket>;

    struct Handlers {
        // A new, unconnected socket for each attempt (a QSslSocket for TLS, which the owner
        // starts on the winner).
        std::function<Socket()> make;
        // The first attempt that connects, called once from within its `connected` signal.
        std::function<void(Socket)> connected;
        // Every address failed, or none was found: the last failure, called once.
        std::function<void(QAbstractSocket::SocketError)> failed;
    };

    static constexpr int attemptDelayMs = 250;
    static constexpr int maxUnderWay = 3;
    // An attempt is closed to make room for a later one only once it has been under way this
    // long; until then the later one waits.
    static constexpr int leastAttemptMs = maxUnderWay * attemptDelayMs;
    // A lookup has two descriptors open at once: the routing socket that AI_ADDRCONFIG asks
    // beside a file of /etc or the resolver's socket.
    static constexpr int lookupDescriptors = 2;
    // What the lookup and the first attempts of a race take.
    static constexpr int firstRoom = lookupDescriptors + maxUnderWay;

    ConnectionRace(QString host, quint16 port, Handlers handlers);
    ~ConnectionRace() override;
    ConnectionRace(const ConnectionRace&) = delete;
    ConnectionRace& operator=(const ConnectionRace&) = delete;

    // A handler may call `abort`, never destroy the race.
    void start();
    // Closes every attempt; no handler is called after it.
    void abort();

    // The order of the attempts: the resolver's first address, then the other family's first,
    // and so on in turn, each family in the resolver's order; repeats dropped.
    static QList<QHostAddress> interleaved(const QList<QHostAddress>& addresses);

    // A race's wait for the addresses of its name.
    struct Ticket;

private:
    void lookUp();
    void resolved(const QList<QHostAddress>& found);
    void next();
    void won(size_t attempt);
    void lost(size_t attempt, QAbstractSocket::SocketError error);
    void fail(QAbstractSocket::SocketError error);

    QString host;
    quint16 port;
    Handlers handlers;
    std::optional<QList<QHostAddress>> addresses; // once resolved
    qsizetype tried = 0;
    int underWay = 0;
    struct Attempt {
        Socket socket; // empty once it failed, was closed or was handed over
        QElapsedTimer started;
    };
    // Every attempt made, its socket kept while it is under way.
    std::vector<Attempt> attempts;
    size_t oldest = 0; // no attempt before it is under way
    QTimer delay;
    std::shared_ptr<Ticket> lookup; // the lookup waited for
    bool over = false;
};
