/*
 * Decodes the router service's JSON array into RouterState rows and derives each row's severity,
 * status line and short VPN label. parse checks the shape of the whole array before parseRouter
 * turns single objects into rows, for which only an id is required. The online, waiting and
 * portable flags set there are what level and statusLine branch on, so changing how one is
 * computed shifts both.
 */
#include "Routers.h"

#include "collectors/Epoch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

using namespace Qt::StringLiterals;

Level RouterState::level() const
{
    if (online)
        return Level::ok;
    // Tested before portable, so a portable router that is still waiting warns instead of passing
    // as switched off.
    if (waiting)
        return Level::warn;
    return portable ? Level::ok : Level::bad;
}

QString RouterState::statusLine() const
{
    if (online)
        return lastSeen;
    if (portable && !waiting)
        return lastSeen.isEmpty() ? u"выключен"_s : u"выключен · "_s + lastSeen;
    if (waiting)
        return u"ждёт агента"_s;
    return u"нет связи"_s;
}

std::optional<QString> RouterState::vpnShort() const
{
    if (!vpn)
        return std::nullopt;
    const qsizetype open = vpn->lastIndexOf(u'('), close = vpn->lastIndexOf(u')');
    // "A (b) (c)" gives "c"; in ") x (" the close comes first, so the whole name is kept.
    if (open >= 0 && close >= 0 && open < close)
        return vpn->sliced(open + 1, close - open - 1);
    return vpn;
}

namespace Routers {

namespace {

// Null and values of another type count as missing.
std::optional<QString> string(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<double> number(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<RouterState> parseRouter(const QJsonObject& o, const QDateTime& now,
                                       const QSet<QString>& portable)
{
    const auto id = string(o, "id"_L1);
    if (!id)
        return std::nullopt;

    RouterState r;
    r.id = *id;

    // Stays true without a heartbeat timestamp; the reported status alone then decides online.
    bool fresh = true;
    if (const auto ts = number(o, "_last_heartbeat_ts"_L1)) {
        r.heartbeat = fromEpochSeconds(*ts);
        // In seconds with the fraction kept, so 899.5 s is still fresh.
        fresh = double(now.toMSecsSinceEpoch()) / 1000.0 - *ts < 900.0;
    }

    const auto person = string(o, "person"_L1), location = string(o, "location"_L1),
               model = string(o, "model"_L1);
    // An empty person or location falls through to the next candidate.
    if (person && !person->isEmpty())
        r.title = *person;
    else if (location && !location->isEmpty())
        r.title = *location;
    else if (model)
        r.title = *model;
    else
        r.title = *id;

    const auto status = string(o, "status"_L1);
    r.online = status == u"online"_s && fresh;
    r.statusText = string(o, "statusText"_L1).value_or(QString());
    r.lastSeen = string(o, "lastSeen"_L1).value_or(QString());
    r.agent = string(o, "agentVersion"_L1);
    r.vpn = string(o, "serverName"_L1);
    // The bound keeps the cast within qint64, beyond which it is undefined; 12.9 becomes 12.
    if (const auto ping = number(o, "ping"_L1); ping && std::abs(*ping) < 9.0e18)
        r.ping = qint64(*ping);
    r.waiting = !r.heartbeat && status && *status != u"online"_s && *status != u"offline"_s;
    // Needs the title chosen above, since the set may hold titles as well as ids.
    r.portable = portable.contains(r.id) || portable.contains(r.title);
    return r;
}

} // namespace

QList<RouterState> parse(const QString& text, const QDateTime& now, const QSet<QString>& portable)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.trimmed().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    const QJsonArray array = doc.array();
    // One element that is not an object voids the whole list, while an object without a string id
    // is merely skipped below.
    for (const QJsonValue& v : array)
        if (!v.isObject())
            return {};

    QList<RouterState> out;
    for (const QJsonValue& v : array)
        if (auto r = parseRouter(v.toObject(), now, portable))
            out.append(std::move(*r));
    return out;
}

} // namespace Routers
