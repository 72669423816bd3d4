#pragma once

#include "common/Level.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One further server of the fleet.
struct NodeState {
    QString host;
    double cpuPercent = 0;
    double memPercent = 0;
    double diskPercent = 0; // used / (used + available), as df shows it
    QStringList missing;

    const QString& id() const { return host; }
    // Broken while an expected service is missing; worth a look with a nearly full disk or
    // memory.
    Level level() const;

    bool operator==(const NodeState&) const = default;
};

namespace Nodes {

// Reads one node's output; nothing when a line is missing, a figure does not read or a total
// is zero.
std::optional<NodeState> parse(const QString& output, const QString& host,
                               const std::optional<QStringList>& expected);

} // namespace Nodes
