#include "collectors/Probes.h"

#include "common/Http.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace RemoteCollector {

namespace {

constexpr int idleTimeoutMs = 8000;
constexpr int wholeProbeMs = 10000;

} // namespace

ProbeResult site(const QString& host)
{
    ProbeResult result{host, host};
    const QUrl url(u"https://"_s + host + u'/', QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return result;

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Pelorix/1.0");
    request.setTransferTimeout(idleTimeoutMs);

    QElapsedTimer clock;
    clock.start();
    const std::optional<qint64> status =
        Http::wait(Http::client().head(request), wholeProbeMs).status;
    if (!status)
        return result;
    result.ms = clock.elapsed();
    result.code = status;
    result.ok = *status >= 1 && *status <= 499;
    return result;
}

} // namespace RemoteCollector
