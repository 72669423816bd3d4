/*
 * Makes one row for each probe, in the order of the probes, joining it with the node state stored
 * under the same host where there is one.
 */
#include "tabs/OtherServersCardModel.h"

using namespace Qt::StringLiterals;
using CardText::wholePercent;

namespace OtherServersCardModel {

RowModel row(const ProbeResult& probe, const NodeState* node)
{
    RowModel row{Level::ok, probe.name, probe.host, QString()};
    // A failed probe outranks the node's own level; without a node, an answered probe stays ok.
    if (!probe.ok)
        row.level = Level::bad;
    else if (node)
        row.level = node->level();
    // The figures depend on the node alone, so they are shown even when the probe failed.
    if (node)
        row.subtitle = u"ЦП "_s + wholePercent(node->cpuPercent) + u"%  ОЗУ "_s +
                       wholePercent(node->memPercent) + u"%  диск "_s +
                       wholePercent(node->diskPercent) + u"%"_s;
    if (!probe.ok)
        row.value = u"нет ответа"_s;
    else
        row.value = probe.ms ? QString::number(*probe.ms) + u" мс"_s : u"—"_s;
    return row;
}

QList<RowModel> build(const QList<ProbeResult>& vpn, const QMap<QString, NodeState>& nodes)
{
    QList<RowModel> rows;
    for (const ProbeResult& probe : vpn) {
        const auto it = nodes.constFind(probe.host);
        rows.append(row(probe, it == nodes.constEnd() ? nullptr : &*it));
    }
    return rows;
}

} // namespace OtherServersCardModel
