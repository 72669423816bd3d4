#include "platform/Http.h"

#include "common/Locked.h"
#include "platform/ConnectionRace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>

#include <openssl/crypto.h>
#include <pthread.h>

namespace Http {

namespace {

// Qt's own client follows at most this many.
constexpr int maxRedirects = 50;
// A head longer than this is not an answer we can read; cookie-heavy sites send tens of KiB.
constexpr qsizetype maxHeadBytes = 256 * 1024;
// A chunk's size line, extensions and all.
constexpr qsizetype maxChunkLine = 4096;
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
    return url.host() + u':' + QString::number(url.port(443));
}

QSslConfiguration tlsFor(const QUrl& url)
{
    // The process's default: its trusted authorities and checks, as every Qt client uses.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    auto& box = tickets();
    const std::lock_guard guard(box.lock);
    if (const auto it = box.v.constFind(ticketKey(url)); it != box.v.cend())
        tls.setSessionTicket(*it);
    return tls;
}

void keepTicket(const QUrl& url, const QByteArray& ticket)
{
    if (ticket.isEmpty())
        return;
    auto& box = tickets();
    const std::lock_guard guard(box.lock);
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
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());

    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray& name : request.rawHeaderList())
        out += name + ": " + request.rawHeader(name) + "\r\n";
    if (withBody)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (withBody)
        out += body;
    return out;
}

struct Answer {
    Outcome outcome;
    QUrl location; // the Location of a redirect, resolved; empty otherwise
};

// The status of a status line: "HTTP/1." and a digit, a blank, three digits, then a blank or the
// line's end ("HTTP/1.1 200 OK"); 0 when it is not one, or when the status lies outside the
// 100 to 599 that HTTP defines.
qint64 statusOf(QByteArrayView line)
{
    const auto digit = [&](qsizetype i) {
        return i < line.size() && line[i] >= '0' && line[i] <= '9';
    };
    if (!line.startsWith("HTTP/1.") || !digit(7) || line.size() < 12 || line[8] != ' ' ||
        !digit(9) || !digit(10) || !digit(11) || (line.size() > 12 && line[12] != ' '))
        return 0;
    const qint64 status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    return status >= 100 && status <= 599 ? status : 0;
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

bool isRedirect(qint64 status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The whole text as a number in `base` (10 or 16), digits only; none above `limit`.
std::optional<qint64> number(QByteArrayView text, int base, qint64 limit)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'                 ? c - '0'
                          : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                               : -1;
        if (digit < 0 || (value = value * base + digit) > limit)
            return std::nullopt;
    }
    return value;
}

// What one exchange is asked and what it answers; it lives on the caller's stack while the
// caller waits for `done`.
struct Job {
    QByteArray method;
    QUrl url;
    const QNetworkRequest& request;
    QByteArray body;
    bool withBody = false;
    qsizetype answerLimit = 0; // the answer's body is read up to this; 0: not read
    QDeadlineTimer deadline;
    Answer answer;
    std::binary_semaphore done{0};
};

// One request on one connection of its own, sent once; the answer ends with its head, or with
// its body where the job asks for it. It lives on the network thread and closes every
// connection it made as it ends.
class Exchange : public QObject {
public:
    // `ended` runs on the network thread once the exchange has its answer, before the caller
    // is let go.
    Exchange(Job& job, std::function<void(Exchange*)> ended) : job(&job), ended(std::move(ended))
    {
    }
    void begin();
    // Ends the exchange now as cancelled, if it has not ended yet.
    void cancel() { finish(std::nullopt, QNetworkReply::OperationCanceledError); }

private:
    // How the body's end is known.
    enum class Framing { none, length, chunked, close };

    void connected(ConnectionRace::Socket winner);
    void read();
    void readHead();
    void readBody();
    std::optional<bool> dechunk();
    void lost(QAbstractSocket::SocketError error);
    void activity();
    void finish(std::optional<qint64> status, QNetworkReply::NetworkError error,
                QByteArray body = {});

    Job* job;
    std::function<void(Exchange*)> ended;
    bool tls = false;
    std::unique_ptr<QTcpSocket> socket;
    std::unique_ptr<ConnectionRace> race;
    QByteArray received;
    // Once the head is in and a body is wanted.
    Framing framing = Framing::none;
    qint64 answered = 0;    // the status
    qint64 left = 0;        // of the body by its length, or of the chunk under way
    bool chunkEnds = false; // the line end after a chunk's data is due
    QByteArray chunks;      // the body so far, decoded
    QTimer idle, whole;
    int idleMs = 0;
};

void Exchange::begin()
{
    const QUrl& url = job->url;
    tls = url.scheme() == u"https";
    if (!tls && url.scheme() != u"http")
        return finish(std::nullopt, QNetworkReply::ProtocolUnknownError);

    // Silence bound: every byte either way starts it again. Both bounds cover the race too.
    idle.setSingleShot(true);
    idle.setTimerType(Qt::PreciseTimer); // a coarse one may fire up to 5% early
    idleMs = int(job->request.transferTimeout());
    connect(&idle, &QTimer::timeout, this,
            [this] { finish(std::nullopt, QNetworkReply::TimeoutError); });
    whole.setSingleShot(true);
    whole.setTimerType(Qt::PreciseTimer);
    connect(&whole, &QTimer::timeout, this,
            [this] { finish(std::nullopt, QNetworkReply::TimeoutError); });
    activity();
    if (!job->deadline.isForever())
        whole.start(std::chrono::milliseconds(std::max<qint64>(0, job->deadline.remainingTime())));

    race = std::make_unique<ConnectionRace>(
        url.host(), quint16(url.port(tls ? 443 : 80)),
        ConnectionRace::Handlers{
            [this]() -> ConnectionRace::Socket {
                if (tls)
                    return std::make_unique<QSslSocket>();
                return std::make_unique<QTcpSocket>();
            },
            [this](ConnectionRace::Socket winner) { connected(std::move(winner)); },
            [this](QAbstractSocket::SocketError error) {
                finish(std::nullopt, networkError(error));
            }});
    race->start();
}

// The race is won: the request goes out on this one connection, after the TLS handshake where
// there is one.
void Exchange::connected(ConnectionRace::Socket winner)
{
    socket = std::move(winner);
    const auto send = [this] {
        socket->write(requestBytes(job->method, job->url, job->request, job->body, job->withBody));
        activity();
    };
    connect(socket.get(), &QTcpSocket::readyRead, this, [this] {
        activity();
        read();
    });
    connect(socket.get(), &QTcpSocket::errorOccurred, this, &Exchange::lost);
    connect(socket.get(), &QTcpSocket::disconnected, this,
            [this] { lost(QAbstractSocket::RemoteHostClosedError); });
    activity();
    if (tls) {
        auto* ssl = static_cast<QSslSocket*>(socket.get());
        ssl->setSslConfiguration(tlsFor(job->url));
        // The certificate must name the host asked for, not the address the race reached.
        ssl->setPeerVerifyName(job->url.host());
        connect(ssl, &QSslSocket::encrypted, this, send);
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, &Exchange::activity);
        ssl->startClientEncryption();
    } else {
        connect(socket.get(), &QTcpSocket::bytesWritten, this, &Exchange::activity);
        send();
    }
}

void Exchange::activity()
{
    if (idleMs > 0 && job)
        idle.start(idleMs);
}

void Exchange::read()
{
    received += socket->readAll();
    if (framing == Framing::none)
        readHead();
    else
        readBody();
}

// Cuts the head off what has arrived, once it is whole; interim (1xx) heads are skipped.
void Exchange::readHead()
{
    while (job) {
        if (!QByteArrayView("HTTP/").startsWith(
                QByteArrayView(received).first(std::min<qsizetype>(5, received.size()))))
            return finish(0, QNetworkReply::ProtocolFailure);
        qsizetype end = received.indexOf("\r\n\r\n");
        qsizetype separator = 4;
        if (const qsizetype bare = received.indexOf("\n\n"); bare >= 0 && (end < 0 || bare < end))
            end = bare, separator = 2;
        if (end < 0) {
            if (received.size() > maxHeadBytes)
                finish(0, QNetworkReply::ProtocolFailure);
            return;
        }
        if (end > maxHeadBytes)
            return finish(0, QNetworkReply::ProtocolFailure);
        const QList<QByteArray> lines = received.first(end).split('\n');
        QByteArrayView statusLine = lines[0];
        if (statusLine.endsWith('\r'))
            statusLine.chop(1);
        const qint64 status = statusOf(statusLine);
        if (status == 0)
            return finish(0, QNetworkReply::ProtocolFailure);
        received.remove(0, end + separator);
        if (status >= 100 && status < 200 && status != 101)
            continue;
        if (isRedirect(status)) {
            const QByteArray location = headerValue(lines, "location");
            if (!location.isEmpty())
                job->answer.location = job->url.resolved(QUrl::fromEncoded(location));
        }
        if (job->answerLimit <= 0 || job->method == "HEAD")
            return finish(status, QNetworkReply::NoError);

        // The body's end: the last coding chunked, a length, or else the connection's close.
        if (status == 204 || status == 304 || status < 200)
            return finish(status, QNetworkReply::NoError);
        answered = status;
        const QByteArray coding = headerValue(lines, "transfer-encoding").toLower();
        const QByteArray length = headerValue(lines, "content-length");
        if (!coding.isEmpty()) {
            framing = coding.endsWith("chunked") ? Framing::chunked : Framing::close;
        } else if (!length.isEmpty()) {
            const std::optional<qint64> size = number(length, 10, job->answerLimit);
            if (!size)
                return finish(std::nullopt, QNetworkReply::ProtocolFailure); // or too long
            left = *size;
            framing = Framing::length;
        } else {
            framing = Framing::close;
        }
        return readBody();
    }
}

// Takes what has arrived of the body; past the job's bound it is refused.
void Exchange::readBody()
{
    const qsizetype limit = job->answerLimit;
    switch (framing) {
    case Framing::none:
        return;
    case Framing::length:
        if (received.size() >= left)
            return finish(answered, QNetworkReply::NoError, received.first(left));
        return;
    case Framing::close:
        if (received.size() > limit)
            return finish(std::nullopt, QNetworkReply::ProtocolFailure);
        return; // the close ends it
    case Framing::chunked:
        if (const std::optional<bool> whole = dechunk(); !whole)
            return finish(std::nullopt, QNetworkReply::ProtocolFailure);
        else if (*whole)
            return finish(answered, QNetworkReply::NoError, std::move(chunks));
        return;
    }
}

// Moves the chunks that have arrived into `chunks`: true once the last one is in, false while
// more is to come, none when they are not chunks or come to more than the bound. The trailer
// after the last chunk is not waited for.
std::optional<bool> Exchange::dechunk()
{
    for (;;) {
        if (left > 0) {
            const qsizetype take = std::min<qsizetype>(left, received.size());
            chunks += QByteArrayView(received).first(take);
            received.remove(0, take);
            if ((left -= take) > 0)
                return false;
            chunkEnds = true;
        }
        if (chunkEnds) {
            if (received.size() < 2)
                return false;
            if (!received.startsWith("\r\n"))
                return std::nullopt;
            received.remove(0, 2);
            chunkEnds = false;
        }
        const qsizetype end = received.indexOf("\r\n");
        if (end < 0)
            return received.size() <= maxChunkLine ? std::optional(false) : std::nullopt;
        QByteArrayView line = QByteArrayView(received).first(end);
        if (const qsizetype extension = line.indexOf(';'); extension >= 0)
            line = line.first(extension);
        const std::optional<qint64> size =
            number(line.trimmed(), 16, job->answerLimit - chunks.size());
        if (!size)
            return std::nullopt;
        received.remove(0, end + 2);
        if (*size == 0)
            return true;
        left = *size;
    }
}

// The connection has ended or failed: what arrived before decides.
void Exchange::lost(QAbstractSocket::SocketError error)
{
    if (!job)
        return;
    read();
    if (!job)
        return;
    if (framing == Framing::close && error == QAbstractSocket::RemoteHostClosedError)
        return finish(answered, QNetworkReply::NoError, std::move(received));
    if (framing != Framing::none)
        return finish(std::nullopt, networkError(error)); // the body cut short
    if (!received.isEmpty())
        return finish(0, QNetworkReply::RemoteHostClosedError); // an answer, but not HTTP
    finish(std::nullopt, networkError(error));
}

// The first end decides. The caller is let go last: its job is gone once it is.
void Exchange::finish(std::optional<qint64> status, QNetworkReply::NetworkError error,
                      QByteArray body)
{
    if (!job)
        return;
    Job* const done = std::exchange(job, nullptr);
    done->answer.outcome = {status, error, std::move(body)};
    idle.stop();
    whole.stop();
    if (race)
        race->abort();
    if (socket) {
        if (tls && status)
            keepTicket(done->url,
                       static_cast<QSslSocket*>(socket.get())->sslConfiguration().sessionTicket());
        socket->disconnect(this);
        socket->abort();
    }
    // Not at once: the socket may be in the middle of a signal.
    deleteLater();
    ended(this);
    done->done.release();
}

// The one thread every exchange of the process runs on, so that their TLS work neither
// contends for OpenSSL's and the heap's locks nor moves between cores: a round of a hundred
// sites, each on a thread of its own, spent most of its CPU on those locks. The callers wait on
// their own threads. The thread starts with the first call and lives as long as the
// application: started again for every round, it left the heap larger round after round. As
// the application ends, what is under way ends as cancelled, and later calls are cancelled at
// once.
class Network {
public:
    static Network& instance()
    {
        // Never destroyed: a call may still come as the process ends.
        static Network* const network = new Network;
        return *network;
    }

    void run(Job& job)
    {
        std::unique_lock guard(lock);
        if (closed || !QCoreApplication::instance()) {
            job.answer.outcome.error = QNetworkReply::OperationCanceledError;
            return;
        }
        if (!thread.joinable()) {
            qAddPostRoutine([] { instance().stop(); });
            thread = std::thread([this] { serve(); });
        }
        started.wait(guard, [this] { return home != nullptr; });
        QMetaObject::invokeMethod(home, [this, &job] { begin(job); }, Qt::QueuedConnection);
        guard.unlock();
        job.done.acquire();
    }

private:
    void stop()
    {
        std::unique_lock guard(lock);
        closed = true;
        started.wait(guard, [this] { return home != nullptr || !thread.joinable(); });
        // Posted under the lock after every call's own, so it is the last to run there.
        if (home)
            QMetaObject::invokeMethod(home, [this] { cancelAll(); }, Qt::QueuedConnection);
        guard.unlock();
        if (thread.joinable())
            thread.join();
    }

    void serve()
    {
        ::pthread_setname_np(::pthread_self(), "http");
        QEventLoop running;
        QObject here;
        loop = &running;
        {
            const std::lock_guard guard(lock);
            home = &here;
        }
        started.notify_all();
        running.exec();
        // What the exchanges cancelled last left to delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const std::lock_guard guard(lock);
        home = nullptr;
    }

    // On the network thread.
    void begin(Job& job)
    {
        auto* exchange = new Exchange(job, [this](Exchange* over) { live.remove(over); });
        live.insert(exchange);
        exchange->begin();
    }

    void cancelAll()
    {
        for (Exchange* exchange : QSet<Exchange*>(live))
            exchange->cancel();
        loop->quit();
    }

    std::mutex lock;
    std::condition_variable started;
    std::thread thread;
    QObject* home = nullptr; // the running thread's, to post to
    bool closed = false;
    // The network thread's own.
    QEventLoop* loop = nullptr;
    QSet<Exchange*> live;
};

Answer exchange(const QByteArray& method, const QUrl& url, const QNetworkRequest& request,
                const QByteArray& body, bool withBody, qsizetype answerLimit,
                const QDeadlineTimer& deadline)
{
    Job job{method, url, request, body, withBody, answerLimit, deadline, {}};
    Network::instance().run(job);
    return job.answer;
}

Outcome send(const QByteArray& method, const QNetworkRequest& request, const QByteArray& body,
             bool withBody, qsizetype answerLimit, int limitMs)
{
    const QDeadlineTimer deadline =
        limitMs > 0 ? QDeadlineTimer(limitMs, Qt::PreciseTimer) : QDeadlineTimer::Forever;
    QUrl url = request.url();
    for (int hops = 0;; ++hops) {
        const Answer answer = exchange(method, url, request, body, withBody, answerLimit, deadline);
        // A POST is not sent on to another address: the message may already have been taken.
        if (withBody || answer.location.isEmpty())
            return answer.outcome;
        // A redirect not followed is the client's failure, not the site's answer. A scheme
        // other than http and https is refused as the exchange begins.
        if (hops >= maxRedirects)
            return {std::nullopt, QNetworkReply::TooManyRedirectsError};
        if (!answer.location.isValid())
            return {std::nullopt, QNetworkReply::ProtocolUnknownError};
        if (url.scheme() == u"https" && answer.location.scheme() != u"https")
            return {std::nullopt, QNetworkReply::InsecureRedirectError};
        if (deadline.hasExpired())
            return {std::nullopt, QNetworkReply::TimeoutError};
        url = answer.location;
    }
}

} // namespace

void keepTlsLibraryUntilExit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

Outcome head(const QNetworkRequest& request, int limitMs)
{
    return send("HEAD", request, {}, false, 0, limitMs);
}

Outcome post(const QNetworkRequest& request, const QByteArray& body, int limitMs,
             qsizetype answerLimit)
{
    return send("POST", request, body, true, answerLimit, limitMs);
}

} // namespace Http
