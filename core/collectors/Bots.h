#pragma once

#include "config/AppConfig.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One bot on the VPS: a systemd unit or a container.
struct BotState {
    QString name;
    QString unit;
    bool active = false;
    QString state;
    std::optional<QDateTime> lastActivity;

    const QString& id() const { return unit; }
    bool operator==(const BotState&) const = default;
};

namespace Bots {

// Reads the bots section of the fleet read against the configured units and containers
// (the same lists that built the command); an empty section gives no bot at all.
QList<BotState> parse(const QString& section, const QList<AppConfig::Bot>& units,
                      const QList<AppConfig::Bot>& docker);

} // namespace Bots
