#pragma once

// A small HTTP or HTTPS server on 127.0.0.1 for tests. It runs on its own thread, so the code
// under test may block the thread that calls it, and it answers every request the way it is
// told: with a status, with bytes that are not HTTP or any bytes given, with a body that never
// ends, by closing or resetting the connection, or never.

#include "common/Locked.h"

#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <optional>

#include <sys/socket.h>

class HttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [key, value] : headers)
                if (key == name.toLower())
                    return value;
            return {};
        }
    };

    enum class Mode { status, notHttp, raw, endless, endlessChunks, silent, trickle, close, reset };

    // Plain HTTP.
    HttpServer() { start({}); }
    // HTTPS with the given certificate chain and key.
    HttpServer(const QList<QSslCertificate>& chain, const QSslKey& key)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        start(tls);
    }
    ~HttpServer()
    {
        QMetaObject::invokeMethod(
            context, [this] { delete context; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    quint16 port() const { return listening; }
    // "127.0.0.1:<port>", what a site probe is given as its host.
    QString hostAndPort() const
    {
        return QStringLiteral("127.0.0.1:") + QString::number(listening);
    }
    QString baseUrl(const char* scheme = "http") const
    {
        return QString::fromLatin1(scheme) + QStringLiteral("://") + hostAndPort();
    }

    // `headers`: more header lines, each ending in "\r\n".
    void answer(int status, const QByteArray& body = {}, const QByteArray& headers = {})
    {
        set(Mode::status, status, body, headers);
    }
    void answerNotHttp() { set(Mode::notHttp, 0); }
    // These bytes as the whole answer, then the close.
    void answerRaw(const QByteArray& bytes) { set(Mode::raw, 0, bytes); }
    // A 200 whose body has no end: written as fast as the client takes it, until it goes; as
    // chunks, or else until the close.
    void answerEndlessly(bool chunked = false)
    {
        set(chunked ? Mode::endlessChunks : Mode::endless, 200);
    }
    void answerNever() { set(Mode::silent, 0); }
    // Reads the request and closes the connection without a byte, or resets it.
    void answerByClosing() { set(Mode::close, 0); }
    void answerByResetting() { set(Mode::reset, 0); }
    // A 200 answer whose body comes one byte every half second, for 30 s, then the close.
    void answerSlowly() { set(Mode::trickle, 200); }

    QList<Request> requests()
    {
        std::lock_guard guard(received.lock);
        return received.v;
    }

private:
    struct Behaviour {
        Mode mode = Mode::status;
        int status = 200;
        QByteArray body;
        QByteArray headers;
    };

    void set(Mode mode, int status, const QByteArray& body = {}, const QByteArray& headers = {})
    {
        std::lock_guard guard(behaviour.lock);
        behaviour.v = {mode, status, body, headers};
    }

    void start(const std::optional<QSslConfiguration>& tls)
    {
        thread.start();
        context = new QObject;
        context->moveToThread(&thread);
        QMetaObject::invokeMethod(
            context,
            [this, tls] {
                QTcpServer* server = nullptr;
                if (tls) {
                    auto* ssl = new QSslServer(context);
                    ssl->setSslConfiguration(*tls);
                    server = ssl;
                } else {
                    server = new QTcpServer(context);
                }
                // A TLS connection becomes pending only after its handshake.
                QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server,
                                 [this, server] {
                                     while (QTcpSocket* socket = server->nextPendingConnection())
                                         serve(socket);
                                 });
                server->listen(QHostAddress::LocalHost);
                listening = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }

    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            while (auto request = take(*buffer))
                reply(socket, *request);
        });
    }

    // Cuts one whole request off the front of `buffer`, once it has all arrived.
    static std::optional<Request> take(QByteArray& buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length")
                length = value.toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return std::nullopt;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        return request;
    }

    void reply(QTcpSocket* socket, const Request& request)
    {
        {
            std::lock_guard guard(received.lock);
            received.v.append(request);
        }
        Behaviour now;
        {
            std::lock_guard guard(behaviour.lock);
            now = behaviour.v;
        }
        switch (now.mode) {
        case Mode::status:
            socket->write("HTTP/1.1 " + QByteArray::number(now.status) +
                          " Test\r\nContent-Length: " + QByteArray::number(now.body.size()) +
                          "\r\nConnection: close\r\n" + now.headers + "\r\n" + now.body);
            socket->disconnectFromHost();
            break;
        case Mode::notHttp:
            socket->write("hello, this is not a web server\r\n\r\n");
            socket->disconnectFromHost();
            break;
        case Mode::raw:
            socket->write(now.body);
            socket->disconnectFromHost();
            break;
        case Mode::endless:
        case Mode::endlessChunks: {
            const bool chunked = now.mode == Mode::endlessChunks;
            socket->write(chunked ? "HTTP/1.1 200 Test\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  : "HTTP/1.1 200 Test\r\n\r\n");
            const QByteArray block = chunked ? "10000\r\n" + QByteArray(0x10000, '{') + "\r\n"
                                             : QByteArray(0x10000, '{');
            const auto more = [socket, block] {
                while (socket->state() == QAbstractSocket::ConnectedState &&
                       socket->bytesToWrite() < 4 * block.size())
                    socket->write(block);
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            break;
        }
        case Mode::silent:
            break;
        case Mode::close:
            socket->disconnectFromHost();
            break;
        case Mode::reset: {
            const linger now{1, 0}; // a close with no linger sends RST
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            socket->abort();
            break;
        }
        case Mode::trickle: {
            socket->write("HTTP/1.1 200 Test\r\nContent-Length: 1000\r\n\r\n");
            auto* drip = new QTimer(socket);
            QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, left = 60]() mutable {
                if (left-- > 0) {
                    socket->write("x");
                } else {
                    drip->stop();
                    socket->disconnectFromHost();
                }
            });
            drip->start(500);
            break;
        }
        }
    }

    QThread thread;
    QObject* context = nullptr;
    quint16 listening = 0;
    Locked<Behaviour> behaviour;
    Locked<QList<Request>> received;
};
