#pragma once

#include "collectors/Nodes.h"
#include "collectors/Probes.h"
#include "tabs/CardParts.h"

#include <QList>
#include <QMap>
#include <QString>

// The VPN targets as servers: their TCP probe from the Mac and, where the fleet read knows
// the host, its CPU, memory and disk.
namespace OtherServersCardModel {

RowModel row(const ProbeResult& probe, const NodeState* node);
QList<RowModel> build(const QList<ProbeResult>& vpn, const QMap<QString, NodeState>& nodes);

} // namespace OtherServersCardModel
