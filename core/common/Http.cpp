/*
 * Sends one HTTP request and blocks the calling thread in a local event loop until the head of the
 * answer has arrived. head and post both go through send, which calls exchange once for each
 * address and follows redirects under a single deadline. exchange writes the request to a fresh
 * socket and lets signals and two timers compete to set the outcome; the first one wins. Only the
 * table of TLS session tickets outlives a call, and its lock guards every access because calls may
 * run on several threads.
 */
#include "common/Http.h"

#include "common/Locked.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <openssl/crypto.h>

namespace Http {

namespace {

// Qt's own client follows at most this many.
constexpr int maxRedirects = 50;
// A head longer than this is not an answer we can read.
constexpr qsizetype maxHeadBytes = 64 * 1024;
// Sites are a short list; a bound all the same.
constexpr qsizetype maxTickets = 256;

// The last TLS session each host and port gave us, so that the next connection to it may resume
// that session instead of a whole handshake, where the server allows it.
Locked<QHash<QString, QByteArray>>& tickets()
{
    static Locked<QHash<QString, QByteArray>> box;
    return box;
}

QString ticketKey(const QUrl& url)
{
    // The port is always written out, so a URL without one and a URL that names 443 share a
    // ticket.
    return url.host() + u':' + QString::number(url.port(443));
}

QSslConfiguration tlsFor(const QUrl& url)
{
    // The process's default: its trusted authorities and checks, as every Qt client uses.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Qt leaves session persistence off by default, and sessionTicket() would then give keepTicket
    // nothing to store.
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    auto& box = tickets();
    // Held until the return, so the iterator stays valid while its ticket is copied.
    const std::lock_guard guard(box.lock);
    if (const auto it = box.v.constFind(ticketKey(url)); it != box.v.cend())
        tls.setSessionTicket(*it);
    return tls;
}

void keepTicket(const QUrl& url, const QByteArray& ticket)
{
    // No new ticket arrived: an older one for this host and port stays.
    if (ticket.isEmpty())
        return;
    auto& box = tickets();
    const std::lock_guard guard(box.lock);
    // At 256 entries a new key empties the whole table, which costs the other hosts no more than
    // one full handshake each. A known key is only replaced.
    if (box.v.size() >= maxTickets && !box.v.contains(ticketKey(url)))
        box.v.clear();
    box.v.insert(ticketKey(url), ticket);
}

// The socket's error by the name Qt's HTTP client gives it.
QNetworkReply::NetworkError networkError(QAbstractSocket::SocketError error)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return E::HostNotFoundError;
    case QAbstractSocket::ConnectionRefusedError:
        return E::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return E::RemoteHostClosedError;
    case QAbstractSocket::SocketTimeoutError:
        return E::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return E::SslHandshakeFailedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return E::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return E::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return E::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return E::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError:
        return E::ProxyNotFoundError;
    default:
        return E::UnknownNetworkError;
    }
}

QByteArray requestBytes(const QByteArray& method, const QUrl& url, const QNetworkRequest& request,
                        const QByteArray& body, bool withBody)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    // A request line needs a path, so an address that names only a host asks for "/".
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // Only an IPv6 literal has a colon here. QUrl gives it without brackets, and its colons would
    // otherwise run into the port's.
    if (host.contains(':'))
        host = '[' + host + ']';
    // A default port is left out: https on 443 sends the bare host, https on 8443 sends
    // "host:8443".
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());

    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray& name : request.rawHeaderList())
        out += name + ": " + request.rawHeader(name) + "\r\n";
    // Written for an empty body too, as 0, so that the server does not wait for one.
    if (withBody)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (withBody)
        out += body;
    return out;
}

// What one exchange yields: a non-empty location is what tells send that there is another address
// to try.
struct Answer {
    Outcome outcome;
    QUrl location; // the Location of a redirect, resolved; empty otherwise
};

// The status of a whole head ("HTTP/1.1 200 OK" and its header lines), 0 when it is not one.
qint64 statusOf(QByteArrayView statusLine)
{
    const qsizetype space = statusLine.indexOf(' ');
    if (!statusLine.startsWith("HTTP/") || space < 0)
        return 0;
    // first() must not ask for more than is there: "HTTP/1.1 20" gives the two characters "20",
    // which the size check then refuses.
    const QByteArrayView code = statusLine.sliced(space + 1).first(
        std::min<qsizetype>(3, statusLine.size() - space - 1));
    if (code.size() != 3 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return code.toLongLong();
}

QByteArray headerValue(const QList<QByteArray>& lines, QByteArrayView name)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return lines[i].sliced(colon + 1).trimmed();
    }
    return {};
}

// Other 3xx answers, such as 304, are final: their Location is not read.
bool isRedirect(qint64 status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request on one connection of its own, sent once; the answer ends with its head, the
// body is not read. The connection is closed when this returns.
Answer exchange(const QByteArray& method, const QUrl& url, const QNetworkRequest& request,
                const QByteArray& body, bool withBody, const QDeadlineTimer& deadline)
{
    Answer answer;
    const bool tls = url.scheme() == u"https";
    if (!tls && url.scheme() != u"http") {
        answer.outcome.error = QNetworkReply::ProtocolUnknownError;
        return answer;
    }

    const std::unique_ptr<QTcpSocket> socket(tls ? new QSslSocket : new QTcpSocket);
    QEventLoop loop;
    QByteArray received;
    bool done = false;
    // Every ending comes through here, and `done` makes the first one final, so a late time-out or
    // disconnect cannot overwrite an answer.
    const auto finish = [&](std::optional<qint64> status, QNetworkReply::NetworkError error) {
        if (done)
            return;
        done = true;
        answer.outcome = {status, error};
        loop.quit();
    };
    // Cuts the head off what has arrived, once it is whole; interim (1xx) heads are skipped.
    const auto read = [&] {
        // A head may come in several pieces, so each one is added to what is already held.
        received += socket->readAll();
        while (!done) {
            // Compares only as many bytes as have arrived: "HT" may still become HTTP and waits,
            // "SSH-2" is refused at once.
            if (!QByteArrayView("HTTP/").startsWith(
                    QByteArrayView(received).first(std::min<qsizetype>(5, received.size()))))
                return finish(0, QNetworkReply::ProtocolFailure);
            // Bare line feeds are accepted as well as CRLF. Whichever blank line comes first ends
            // the head, and `separator` holds its length for the removal below.
            qsizetype end = received.indexOf("\r\n\r\n");
            qsizetype separator = 4;
            if (const qsizetype bare = received.indexOf("\n\n"); bare >= 0 && (end < 0 || bare < end))
                end = bare, separator = 2;
            if (end < 0) {
                if (received.size() > maxHeadBytes)
                    finish(0, QNetworkReply::ProtocolFailure);
                return;
            }
            const QList<QByteArray> lines = received.first(end).split('\n');
            const qint64 status = statusOf(lines[0].trimmed());
            if (status == 0)
                return finish(0, QNetworkReply::ProtocolFailure);
            // Leaves only what follows the head. When a 103 and a 200 arrive in one read, the next
            // turn of the loop finds the 200 at the front.
            received.remove(0, end + separator);
            // 101 is the exception among the 1xx codes: no further HTTP head follows it, so it
            // counts as the answer.
            if (status >= 100 && status < 200 && status != 101)
                continue;
            if (isRedirect(status)) {
                const QByteArray location = headerValue(lines, "location");
                // A relative Location is resolved against the address just asked: "c" received
                // from /a/b leads to /a/c.
                if (!location.isEmpty())
                    answer.location = url.resolved(QUrl::fromEncoded(location));
            }
            return finish(status, QNetworkReply::NoError);
        }
    };
    // The connection has ended or failed: what arrived before decides.
    const auto ended = [&](QAbstractSocket::SocketError error) {
        if (done)
            return;
        // A peer may answer and close at once, so bytes still in the socket are read before the
        // ending is judged; a whole head among them counts as a normal answer.
        read();
        if (done)
            return;
        if (!received.isEmpty())
            return finish(0, QNetworkReply::RemoteHostClosedError); // an answer, but not HTTP
        // Nothing is left unread, so there is no status at all. An interim head followed by a
        // close ends here too, as that head was already removed.
        finish(std::nullopt, networkError(error));
    };

    // Silence bound: every byte either way starts it again.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setTimerType(Qt::PreciseTimer); // a coarse one may fire up to 5% early
    const int idleMs = int(request.transferTimeout());
    const auto activity = [&] {
        // A transfer time-out of 0 never starts the timer, so silence is then unbounded.
        if (idleMs > 0)
            idle.start(idleMs);
    };
    QObject::connect(&idle, &QTimer::timeout, &loop,
                     [&] { finish(std::nullopt, QNetworkReply::TimeoutError); });
    // Unlike `idle`, this one is never restarted: a peer that sends a byte now and then still runs
    // into it.
    QTimer whole;
    whole.setSingleShot(true);
    whole.setTimerType(Qt::PreciseTimer);
    QObject::connect(&whole, &QTimer::timeout, &loop,
                     [&] { finish(std::nullopt, QNetworkReply::TimeoutError); });

    const QByteArray bytes = requestBytes(method, url, request, body, withBody);
    const auto send = [&] {
        socket->write(bytes);
        activity();
    };
    QObject::connect(socket.get(), &QTcpSocket::readyRead, &loop, [&] {
        activity();
        read();
    });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, &loop, ended);
    QObject::connect(socket.get(), &QTcpSocket::disconnected, &loop,
                     [&] { ended(QAbstractSocket::RemoteHostClosedError); });

    const QString host = url.host();
    if (tls) {
        auto* ssl = static_cast<QSslSocket*>(socket.get());
        ssl->setSslConfiguration(tlsFor(url));
        // Waits for the end of the handshake, not just for the connection. Nothing here ignores
        // certificate errors, so a failed check ends the exchange before the request is written.
        QObject::connect(ssl, &QSslSocket::encrypted, &loop, send);
        QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, &loop, activity);
        ssl->connectToHostEncrypted(host, quint16(url.port(443)));
    } else {
        QObject::connect(socket.get(), &QTcpSocket::connected, &loop, send);
        QObject::connect(socket.get(), &QTcpSocket::bytesWritten, &loop, activity);
        socket->connectToHost(host, quint16(url.port(80)));
    }
    // Starts the silence bound before any byte has moved, so the name lookup and the connecting
    // count as well.
    activity();
    // Only what earlier hops left of the deadline; the lower bound of 0 makes a spent one fire as
    // soon as the loop runs.
    if (!deadline.isForever())
        whole.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
    // A connection attempt can fail before the loop runs. The quit() from finish would then have
    // had no effect, and exec() would wait for an ending that has already happened.
    if (!done)
        loop.exec();

    // Taken after the answer, not after the handshake, because TLS 1.3 servers send their tickets
    // once the handshake is over.
    if (tls && answer.outcome.status)
        keepTicket(url, static_cast<QSslSocket*>(socket.get())->sslConfiguration().sessionTicket());
    // abort() can emit signals; the handlers are detached first, so none of them runs during the
    // teardown.
    socket->disconnect(&loop);
    socket->abort();
    return answer;
}

Outcome send(const QByteArray& method, const QNetworkRequest& request, const QByteArray& body,
             bool withBody, int limitMs)
{
    // One deadline for all hops: with a limit of 5000 ms, a first hop of 3000 leaves 2000 for the
    // rest. A limit of 0 must become Forever, since a timer of 0 ms has already expired.
    const QDeadlineTimer deadline =
        limitMs > 0 ? QDeadlineTimer(limitMs, Qt::PreciseTimer) : QDeadlineTimer::Forever;
    QUrl url = request.url();
    for (int hops = 0;; ++hops) {
        const Answer answer = exchange(method, url, request, body, withBody, deadline);
        // A POST is not sent on to another address: the message may already have been taken.
        if (withBody || answer.location.isEmpty())
            return answer.outcome;
        Outcome outcome = answer.outcome;
        const QString scheme = answer.location.scheme();
        // `hops` counts the redirects already followed, so 50 are followed and the 51st fails. The
        // refusals here keep the redirect's status beside the error.
        if (hops >= maxRedirects) {
            outcome.error = QNetworkReply::TooManyRedirectsError;
            return outcome;
        }
        if (!answer.location.isValid() || (scheme != u"https" && scheme != u"http")) {
            outcome.error = QNetworkReply::ProtocolUnknownError;
            return outcome;
        }
        // Only the step from https down to http is refused; http to https goes on.
        if (url.scheme() == u"https" && scheme != u"https") {
            outcome.error = QNetworkReply::InsecureRedirectError;
            return outcome;
        }
        if (deadline.hasExpired())
            return {std::nullopt, QNetworkReply::TimeoutError};
        url = answer.location;
    }
}

} // namespace

void keepTlsLibraryUntilExit()
{
    // Takes effect only if OpenSSL has not been initialised yet, as its exit handler is registered
    // by then.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

Outcome head(const QNetworkRequest& request, int limitMs)
{
    return send("HEAD", request, {}, false, limitMs);
}

// Ends after a single exchange: a redirect comes back to the caller as its 3xx status with
// NoError.
Outcome post(const QNetworkRequest& request, const QByteArray& body, int limitMs)
{
    return send("POST", request, body, true, limitMs);
}

} // namespace Http
