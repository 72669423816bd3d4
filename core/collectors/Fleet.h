#pragma once

#include "collectors/Bots.h"
#include "collectors/Mail.h"
#include "collectors/Nodes.h"
#include "config/AppConfig.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// One poll of the mail server, the bots and the nodes.
struct FleetSnapshot {
    std::optional<MailState> mail;
    QList<BotState> bots;
    QMap<QString, NodeState> nodes;
    // Set in every snapshot a read returned: at least one read has finished.
    bool loaded = false;
    QDateTime fetchedAt;

    FleetSnapshot() = default;
    // The empty snapshot, stamped.
    explicit FleetSnapshot(const QDateTime& fetchedAt) : fetchedAt(fetchedAt) {}

    bool operator==(const FleetSnapshot&) const = default;
};

// What the VPS snapshot read does not cover, read over one ssh call per host, all at once as far
// as there is room.
namespace Fleet {

struct MailPort {
    qint64 port;
    QString name;
};
// The mail ports in the order that the mail command tests them and the parser reports them.
const QList<MailPort>& mailPorts();

// Runs `command` on `target` with the identity file `key`; absent when the host gave nothing,
// or more than `maxOutput` bytes.
using Runner = std::function<std::optional<QString>(const QString& key, const QString& target,
                                                    const QString& command, double timeout,
                                                    qsizetype maxOutput)>;

// Never fails: a host that does not answer leaves its part empty. Every host is called at once,
// up to 64, as far as the table of descriptors has room: a call waits its turn for room up to its
// time-out (Descriptors::runEach) and is not made without it. Blocks until every remote call has
// ended (40 s at most, twice that when the calls had to wait). The calls share the output cap of
// one call in equal parts, so hosts that all flood at once hold no more than one.
FleetSnapshot read(const AppConfig& config);
FleetSnapshot read(const AppConfig& config, const Runner& runner);

// /usr/bin/ssh in batch mode through the process runner.
std::optional<QString> ssh(const QString& key, const QString& target, const QString& command,
                           double timeout, qsizetype maxOutput);

QString vpsCommand(const std::optional<QString>& mailHost, const QList<AppConfig::Bot>& units,
                   const QList<AppConfig::Bot>& docker);
QString mailCommand(const QString& host);
QString botsCommand(const QList<AppConfig::Bot>& units, const QList<AppConfig::Bot>& docker);
// Asks systemd about x-ui and each of `services` (those that pass the safe-token rule), one
// "svc NAME STATE" line each, and lists the running containers as active services.
QString nodeCommand(const QStringList& services);

} // namespace Fleet
