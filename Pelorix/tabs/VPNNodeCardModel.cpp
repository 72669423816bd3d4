/*
 * Puts together what one node card shows from its probe, the feed's facts and the fleet's reading.
 * Only the probe is required: where another source is null, its fields keep their defaults or fall
 * back to the probe's data. The result is a plain value with no link to the inputs, so the card
 * can compare it with the one it already shows.
 */
#include "tabs/VPNNodeCardModel.h"

#include "common/Formatters.h"
#include "common/Text.h"

using namespace Qt::StringLiterals;
using CardText::wholePercent;

QString connectionNoun(qint64 count)
{
    return Text::plural(count, u"подключение"_s, u"подключения"_s, u"подключений"_s);
}

QString VPNNodeCardModel::sshTargetFor(const QString& vpsSSH, const QString& host)
{
    // The @ is part of the match, so the host must agree as a whole: for host vps1, ops@vps1 is
    // kept, while ops@myvps1 gives root@vps1.
    if (vpsSSH.endsWith(u'@' + host))
        return vpsSSH;
    return u"root@"_s + host;
}

VPNNodeCardModel VPNNodeCardModel::build(const Input& in)
{
    const ProbeResult& probe = in.probe;
    VPNNodeCardModel model;
    model.id = probe.id();
    // A failed probe outranks whatever the fleet says; a node that answers takes the fleet's
    // level, or ok when the fleet has no entry.
    model.level = !probe.ok ? Level::bad : in.node ? in.node->level() : Level::ok;
    model.name = probe.name;
    model.place = in.extra && in.extra->location ? *in.extra->location : probe.host;
    model.pill = probe.ok ? u"доступен"_s : u"нет ответа"_s;
    model.ping = probe.ms ? QString::number(*probe.ms) : u"—"_s;
    model.pingLevel = probe.ok ? Level::ok : Level::bad;
    if (in.extra && in.extra->connections) {
        model.connections = QString::number(*in.extra->connections);
        model.connectionsNoun = connectionNoun(*in.extra->connections);
    }
    // A host without recorded values yields an empty list from the lookup, not an error.
    model.history = {u"Пинг за сутки"_s, in.sparks.value(u"vpn."_s + probe.host), 20, u" мс"_s};
    if (in.node) {
        const NodeState& n = *in.node;
        // Percentages become fractions to share a scale with the warning limits: 42 percent gives
        // the value 0.42 beside the text 42%, against a limit of 0.85 or 0.9.
        model.meters = {
            {u"cpu"_s, u"ЦП"_s, n.cpuPercent / 100, wholePercent(n.cpuPercent) + u"%"_s, 0.85,
             std::nullopt},
            {u"mem"_s, u"Память"_s, n.memPercent / 100, wholePercent(n.memPercent) + u"%"_s, 0.85,
             std::nullopt},
            {u"disk"_s, u"Диск"_s, n.diskPercent / 100, wholePercent(n.diskPercent) + u"%"_s, 0.9,
             std::nullopt},
        };
        model.dim = in.staleAge.has_value();
        if (!n.missing.isEmpty())
            model.missing = u"Не работает: "_s + n.missing.join(u", "_s);
        if (in.staleAge)
            model.staleAge = dataAgeText(*in.staleAge);
    }
    if (in.extra) {
        model.protocols = in.extra->protocols;
        if (in.extra->trafficToday)
            model.traffic = u"сегодня "_s + bytesText(*in.extra->trafficToday);
    }
    model.host = probe.host;
    // Without a config the menu stays off and login and key stay empty.
    if (in.config) {
        model.menu = true;
        model.sshKey = in.config->vps.key;
        model.sshTarget = sshTargetFor(in.config->vps.ssh, probe.host);
    }
    return model;
}
