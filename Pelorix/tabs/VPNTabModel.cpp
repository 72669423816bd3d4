/*
 * Sums up the probes and the feed's facts about their hosts in four tiles, and picks the text for
 * a page without probes. A single pass collects the values that are present into one list per
 * figure. Each tile is then worked out from its own list and keeps a dash when that list is empty,
 * so an absent figure never looks like a zero.
 */
#include "tabs/VPNTabModel.h"

#include "common/Formatters.h"
#include "tabs/CardParts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString VPNTabModel::probedText(const AppConfig* config)
{
    if (!config || config->vpn.isEmpty())
        return u"TCP с Mac"_s;
    // The first port is the yardstick, and a single different one drops the number: ports 443, 443
    // and 8443 give the text without a port.
    const qint64 port = config->vpn.first().port;
    if (!std::ranges::all_of(config->vpn,
                             [port](const AppConfig::Target& t) { return t.port == port; }))
        return u"TCP с Mac"_s;
    return u"TCP "_s + QString::number(port) + u" с Mac"_s;
}

VPNTabModel VPNTabModel::build(const QList<ProbeResult>& vpn,
                               const QHash<QString, VPNNodeExtra>& nodes, const AppConfig* config)
{
    qint64 reachable = 0;
    QList<qint64> times;
    QList<qint64> connections;
    QList<quint64> traffic;
    for (const ProbeResult& probe : vpn) {
        // Times are taken from answering probes only, so a failed one affects the reachable count
        // but not the average or the worst ping.
        if (probe.ok) {
            ++reachable;
            if (probe.ms)
                times.append(*probe.ms);
        }
        // A host listed twice counts twice.
        const auto extra = nodes.constFind(probe.host);
        if (extra == nodes.constEnd())
            continue;
        if (extra->connections)
            connections.append(*extra->connections);
        if (extra->trafficToday)
            traffic.append(*extra->trafficToday);
    }

    VPNTabModel model;
    // With no probes both numbers are 0 and therefore equal, so the tile shows level ok until
    // results arrive.
    TileModel up{u"Узлы в сети"_s,
                 QString::number(reachable) + u" из "_s + QString::number(vpn.size()),
                 probedText(config), reachable == vpn.size() ? Level::ok : Level::bad,
                 u"dot.radiowaves.left.and.right"_s};
    TileModel ping{u"Средний пинг"_s, u"—"_s, QString(), Level::ok, u"timer"_s};
    if (!times.isEmpty()) {
        qint64 sum = 0;
        for (qint64 t : times)
            sum += t;
        // Integer division drops the fraction: times of 20, 25, 30 and 40 sum to 115 and give 28,
        // with 40 as the worst. The list is known not to be empty here, so there is no division by
        // zero.
        ping.value = QString::number(sum / times.size()) + u" мс"_s;
        ping.sub = u"худший "_s + QString::number(*std::ranges::max_element(times)) + u" мс"_s;
    }
    TileModel clients{u"Подключения"_s, u"—"_s, u"лента vpn_nodes"_s, Level::ok, u"person.2"_s};
    if (!connections.isEmpty()) {
        qint64 sum = 0;
        // The counts come from the feed, so they are added with saturatingAdd; overflow in a plain
        // signed addition would be undefined behaviour.
        for (qint64 c : connections)
            sum = CardText::saturatingAdd(sum, c);
        clients.value = QString::number(sum);
        clients.sub = u"активных клиентов"_s;
    }
    TileModel bytes{u"Трафик сегодня"_s, u"—"_s, u"по всем узлам"_s, Level::ok,
                    u"arrow.up.arrow.down"_s};
    if (!traffic.isEmpty()) {
        // A plain unsigned sum would wrap round to a small total on overflow, hence saturatingAdd
        // here as well.
        quint64 sum = 0;
        for (quint64 t : traffic)
            sum = CardText::saturatingAdd(sum, t);
        bytes.value = bytesText(sum);
    }
    model.tiles = {up, ping, clients, bytes};

    // A missing config counts as still checking, as do configured targets without results; only a
    // config that lists no targets gives the text about having no servers.
    if (vpn.isEmpty())
        model.empty =
            !config || !config->vpn.isEmpty() ? u"Проверяю…"_s : u"Серверов нет в config.json"_s;
    return model;
}
