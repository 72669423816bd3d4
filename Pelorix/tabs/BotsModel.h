#pragma once

#include "collectors/Fleet.h"
#include "common/Issue.h"
#include "config/AppConfig.h"
#include "config/LogLine.h"
#include "config/ScriptJob.h"
#include "tabs/TabModels.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The bots tab: three tiles, a card per bot service or container, and the scheduled scripts.
namespace BotsModel {

struct Bot {
    QString id; // unit
    QString name;
    QString unit;
    QString pill;
    Level pillLevel = Level::ok;
    QString activity;
    QList<LogLine> log; // empty: no excerpt at all
    bool operator==(const Bot&) const = default;
};

struct Script {
    QString id;
    RowModel row;
    std::optional<QString> detail; // only under a failed run
    bool operator==(const Script&) const = default;
};

struct Model {
    QList<TileModel> tiles;
    bool dim = false;      // tiles and bot cards of a stale fleet read
    double ratio = 0.68;   // share of the bot column
    QList<Bot> bots;
    QString botsEmpty;     // shown in place of the bots when there are none; empty otherwise
    QList<Script> scripts;
    std::optional<FeedNotice> scriptsNotice;
    bool operator==(const Model&) const = default;
};

// `config` is null while none is loaded; `vpsError` is the last VPS read's failure, which is
// also why a fleet read can come back without the configured bots. `issues` are the Store's:
// the bots tile takes the level of the bot issues among them.
Model build(const FleetSnapshot& fleet, bool stale, const AppConfig* config,
            const std::optional<QString>& vpsError, const QHash<QString, QList<LogLine>>& botLogs,
            const QList<ScriptJob>& scripts, const QList<Issue>& issues, bool wide,
            const QDateTime& now);

} // namespace BotsModel
