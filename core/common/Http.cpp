#include "common/Http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QThreadStorage>
#include <QTimer>
#include <memory>

#include <openssl/crypto.h>

namespace Http {

QNetworkAccessManager& client()
{
    static QThreadStorage<QNetworkAccessManager*> perThread;
    if (!perThread.hasLocalData())
        perThread.setLocalData(new QNetworkAccessManager);
    return *perThread.localData();
}

void keepTlsLibraryUntilExit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

Outcome wait(QNetworkReply* reply, int limitMs)
{
    const std::unique_ptr<QNetworkReply> owned(reply);
    bool sent = false;
    QObject::connect(reply, &QNetworkReply::requestSent, [&sent] { sent = true; });
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer limit;
        if (limitMs > 0) {
            limit.setSingleShot(true);
            limit.setTimerType(Qt::PreciseTimer); // a coarse one may fire up to 5% early
            QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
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

} // namespace Http
