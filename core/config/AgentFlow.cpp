/*
 * Turns the agents' hand-over lists into chains for display and counts agents by status. Both
 * functions only read the list and return copies.
 */
#include "config/AgentFlow.h"

#include <QHash>
#include <QSet>

namespace AgentFlow {

QList<QList<AgentInfo>> chains(const QList<AgentInfo>& agents)
{
    QHash<QString, const AgentInfo*> byId; // the first agent of an id stays
    QSet<QString> targets;
    for (const AgentInfo& agent : agents) {
        if (!byId.contains(agent.id))
            byId.insert(agent.id, &agent);
        for (const QString& id : agent.handsTo)
            targets.insert(id);
    }

    QList<QList<AgentInfo>> result;
    for (const AgentInfo& start : agents) {
        // A chain starts at an agent that hands on and that nobody hands to, so a closed ring
        // yields none.
        if (start.handsTo.isEmpty() || targets.contains(start.id))
            continue;
        QList<AgentInfo> chain;
        QSet<QString> seen;
        // Follows only the first hand-over. `seen` ends a loop: A to B to C to B gives A, B, C. An
        // unknown id gives a null pointer and ends the chain as well.
        for (const AgentInfo* current = &start; current && !seen.contains(current->id);
             current = current->handsTo.isEmpty() ? nullptr
                                                  : byId.value(current->handsTo.first())) {
            seen.insert(current->id);
            chain.append(*current);
        }
        if (chain.size() >= 2)
            result.append(std::move(chain));
    }
    return result;
}

QMap<AgentInfo::Status, int> counts(const QList<AgentInfo>& agents)
{
    QMap<AgentInfo::Status, int> result;
    for (const AgentInfo& agent : agents)
        ++result[agent.status];
    return result;
}

} // namespace AgentFlow
