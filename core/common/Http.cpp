#include "common/Http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>

#include <functional>
#include <memory>

#include <openssl/crypto.h>

namespace Http {

namespace {

Outcome send(const std::function<QNetworkReply*(QNetworkAccessManager&)>& start, int limitMs)
{
    // Declared first, so it goes last: the reply is deleted before its client.
    QNetworkAccessManager client;
    const std::unique_ptr<QNetworkReply> reply(start(client));
    bool sent = false;
    QObject::connect(reply.get(), &QNetworkReply::requestSent, [&sent] { sent = true; });
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer limit;
        if (limitMs > 0) {
            limit.setSingleShot(true);
            limit.setTimerType(Qt::PreciseTimer); // a coarse one may fire up to 5% early
            QObject::connect(&limit, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
            limit.start(limitMs);
        }
        loop.exec();
    }

    Outcome outcome;
    outcome.error = reply->error();
    // Nothing else here aborts a request, so a cancelled one has run out of time.
    if (outcome.error == QNetworkReply::OperationCanceledError)
        outcome.error = QNetworkReply::TimeoutError;
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (code.isValid())
        outcome.status = code.toLongLong();
    // Qt reads a reply without an HTTP status line as a closed connection or a protocol error;
    // after the request went out, that means the peer answered, only not in HTTP.
    else if (sent && (outcome.error == QNetworkReply::RemoteHostClosedError ||
                      outcome.error == QNetworkReply::ProtocolFailure))
        outcome.status = 0;
    return outcome;
}

} // namespace

void keepTlsLibraryUntilExit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

Outcome head(const QNetworkRequest& request, int limitMs)
{
    return send([&](QNetworkAccessManager& client) { return client.head(request); }, limitMs);
}

Outcome post(const QNetworkRequest& request, const QByteArray& body, int limitMs)
{
    return send([&](QNetworkAccessManager& client) { return client.post(request, body); }, limitMs);
}

} // namespace Http
