#pragma once

#include "common/Level.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One router as the router service on the VPS reports it.
struct RouterState {
    QString id;
    QString title;
    bool online = false;
    QString statusText;
    QString lastSeen;
    std::optional<QDateTime> heartbeat;
    std::optional<QString> agent;
    std::optional<QString> vpn;
    std::optional<qint64> ping;
    bool waiting = false;
    bool portable = false;

    // A portable router that is simply switched off.
    bool unplugged() const { return portable && !online && !waiting; }
    Level level() const;
    QString statusLine() const;
    // The part of the VPN name within its last parentheses, or the whole name.
    std::optional<QString> vpnShort() const;

    bool operator==(const RouterState&) const = default;
};

namespace Routers {

// Reads the service's router array. Bad input gives an empty list, never an error; `portable`
// holds ids or titles of routers that may be switched off without that being a fault.
QList<RouterState> parse(const QString& text, const QDateTime& now, const QSet<QString>& portable);

} // namespace Routers
