#include "collectors/Probes.h"

#include "platform/ConnectionRace.h"
#include "platform/Http.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace RemoteCollector {

namespace {

constexpr int idleTimeoutMs = 8000;
constexpr int wholeProbeMs = int(siteSeconds * 1000);

qint64 timeoutMs(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return 0;
    return qint64(std::min(seconds * 1000, double(std::numeric_limits<int>::max())));
}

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
    const std::optional<qint64> status = Http::head(request, wholeProbeMs).status;
    if (!status)
        return result;
    result.ms = clock.elapsed();
    result.code = status;
    result.ok = *status >= 1 && *status <= 499;
    return result;
}

ProbeResult tcp(const AppConfig::Target& target, double timeout)
{
    ProbeResult result{target.name, target.host};
    if (target.port < 0 || target.port > 65535)
        return result;

    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    // The first of ready, failure and time-out decides; the rest arrive to a closed door.
    std::optional<bool> ready;
    const auto finish = [&](bool value) {
        if (ready)
            return;
        ready = value;
        loop.quit();
    };
    // The time-out covers the whole race. The connection is kept to the end: it is handed over
    // from within its own signal.
    ConnectionRace::Socket connection;
    ConnectionRace race(target.host, quint16(target.port),
                        {[] { return std::make_unique<QTcpSocket>(); },
                         [&](ConnectionRace::Socket winner) {
                             connection = std::move(winner);
                             finish(true);
                         },
                         [&](QAbstractSocket::SocketError) { finish(false); }});
    QTimer limit;
    limit.setSingleShot(true);
    // A coarse timer may fire up to 5% early and cut off a target that is merely slow.
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { finish(false); });
    limit.start(std::chrono::milliseconds(timeoutMs(timeout)));
    race.start();
    if (!ready)
        loop.exec();
    const qint64 ms = clock.elapsed();
    race.abort();
    if (connection)
        connection->abort();

    // No answer either when the loop could not run: the application has ended.
    result.ok = ready.value_or(false);
    if (result.ok)
        result.ms = ms;
    return result;
}

} // namespace RemoteCollector
