#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QHostInfo;
class QTcpSocket;

// One TCP connection to a host, its addresses raced as RFC 8305 ("Happy Eyeballs") describes:
// the name is resolved once, the first address is tried, and the next one, the families taking
// turns, 250 ms later or as soon as the attempt before it fails; the first attempt that
// connects is handed over and every other is closed. A dual-stack host whose one path is broken
// is so reached over the other, where trying the addresses one after another would spend the
// caller's whole time-out on the first.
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

private:
    void resolved(const QHostInfo& info);
    void next();
    void won(size_t attempt);
    void lost(size_t attempt, QAbstractSocket::SocketError error);
    void fail(QAbstractSocket::SocketError error);

    QString host;
    quint16 port;
    Handlers handlers;
    QList<QHostAddress> addresses;
    qsizetype tried = 0;
    int underWay = 0;
    struct Attempt {
        Socket socket; // empty once handed over
        bool failed = false;
    };
    // Every attempt made, kept until the race ends.
    std::vector<Attempt> attempts;
    QTimer delay;
    int lookup = -1;
    bool over = false;
};
