#pragma once

#include "config/AgentInfo.h"

#include <QList>
#include <QMap>

// The hand-offs between agents and their figures by status, for the agents tab.
namespace AgentFlow {

// One chain per agent, in list order, that hands work on and that no agent hands work to.
// A chain follows the first id of each handsTo until the id is unknown or already in the
// chain; chains of fewer than two agents are left out.
QList<QList<AgentInfo>> chains(const QList<AgentInfo>& agents);

// How many agents have each status; a status nobody has is absent.
QMap<AgentInfo::Status, int> counts(const QList<AgentInfo>& agents);

} // namespace AgentFlow
