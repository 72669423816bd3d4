/*
 * Turns the home network feed and the VPS snapshot into plain values for the routers tab, with
 * texts, levels and icons already chosen. home, fleet and devices each build one part and return
 * early when their source is absent, leaving the remaining fields at their defaults. devices first
 * sorts through displayOrder, then words each entry according to whether it is online. Nothing is
 * kept between calls, and the current time comes in as an argument.
 */
#include "tabs/RoutersModel.h"

#include "common/Formatters.h"
#include "common/Text.h"
#include "tabs/CardParts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace RoutersModel {

QString speedText(const std::optional<double>& mbps)
{
    // Within ±2^63, so the cast toward zero is defined.
    if (!mbps || !std::isfinite(*mbps) || std::fabs(*mbps) >= 9.2e18)
        return u"—"_s;
    // The cast drops the fraction: 94.9 gives 94, and -0.5 gives 0.
    return QString::number(qint64(*mbps));
}

QString kindIcon(NetDevice::Kind kind)
{
    using Kind = NetDevice::Kind;
    switch (kind) {
    case Kind::laptop: return u"laptopcomputer"_s;
    case Kind::phone: return u"iphone"_s;
    case Kind::tablet: return u"ipad"_s;
    case Kind::tv: return u"tv"_s;
    case Kind::speaker: return u"homepod"_s;
    case Kind::console: return u"gamecontroller"_s;
    case Kind::iot: return u"sensor"_s;
    case Kind::desktop: return u"desktopcomputer"_s;
    // With no default label, a compiler can warn about a kind that is added to the enum but not
    // listed here.
    case Kind::other: break;
    }
    return u"questionmark.circle"_s;
}

QString routerSubtitle(const RouterState& router)
{
    // Absent values add no part, so a router with only a ping reads as just its milliseconds.
    QStringList parts;
    if (const auto vpn = router.vpnShort())
        parts.append(u"VPN "_s + *vpn);
    if (router.agent)
        parts.append(u"агент "_s + *router.agent);
    if (router.ping)
        parts.append(QString::number(*router.ping) + u" мс"_s);
    return Text::dotJoined(parts);
}

Home home(const std::optional<HomeNetwork>& network)
{
    Home model;
    // Without a network only the notice is set; the tiles stay empty.
    if (!network) {
        model.notice = FeedNotice{u"домашний роутер"_s, u"network"_s};
        return model;
    }
    if (network->firmware)
        model.trailing = u"прошивка "_s + *network->firmware;
    model.router = network->router;
    model.pill = network->wanOnline ? u"интернет есть"_s : u"нет интернета"_s;
    model.pillLevel = network->wanOnline ? Level::ok : Level::bad;
    model.uplink = network->uplink.value_or(QString());
    // The count becomes the first half of the devices tile: 3 online of 8 known gives "3/8".
    const auto online = std::count_if(network->devices.cbegin(), network->devices.cend(),
                                      [](const NetDevice& d) { return d.online; });
    model.tiles = {
        {u"Загрузка"_s, speedText(network->downMbps), u"Мбит/с"_s, Level::ok, u"arrow.down"_s},
        {u"Отдача"_s, speedText(network->upMbps), u"Мбит/с"_s, Level::ok, u"arrow.up"_s},
        {u"Устройства"_s,
         QString::number(online) + u'/' + QString::number(network->devices.size()), u"в сети"_s,
         Level::ok, u"laptopcomputer.and.iphone"_s},
    };
    return model;
}

Fleet fleet(const std::optional<VPSInfo>& vps, const std::optional<QString>& vpsError)
{
    Fleet model;
    // A snapshot outranks an error: once there is one, an empty list means there are no routers,
    // even if a later read failed. Without a snapshot the error is worded, and with neither the
    // text says the data is awaited. It is set even when rows follow.
    model.empty = vps        ? u"Роутеров нет"_s
                  : vpsError ? CardText::unreported(u"роутерах"_s, vpsError)
                             : u"Жду снимок сервера…"_s;
    if (!vps)
        return model;
    qsizetype online = 0;
    for (const RouterState& router : vps->routers) {
        // The flag adds 0 or 1.
        online += router.online;
        // A router without an id is keyed by its title; keys are not made unique here.
        model.rows.append({router.id.isEmpty() ? router.title : router.id,
                           {router.level(), router.title, routerSubtitle(router),
                            router.statusLine()}});
    }
    // Left empty for no routers, so the header doesn't read "0 из 0".
    if (!vps->routers.isEmpty())
        model.trailing = QString::number(online) + u" из "_s +
                         QString::number(vps->routers.size()) + u" в сети"_s;
    return model;
}

QList<NetDevice> displayOrder(const QList<NetDevice>& devices)
{
    // QString::compare orders UTF-16 units, which puts U+FF21 after U+1D400.
    QList<std::pair<QList<uint>, NetDevice>> keyed;
    keyed.reserve(devices.size());
    // Each key is computed once, not in every comparison. Composing makes "e" followed by U+0301
    // equal to U+00E9, so two spellings of one name sort together.
    for (const NetDevice& device : devices)
        keyed.append({device.name.normalized(QString::NormalizationForm_C).toUcs4(), device});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // The online flag decides first; names are compared only within the same state, and a name
        // that is a prefix of another comes before it. Equal names keep their feed order.
        if (a.second.online != b.second.online)
            return a.second.online;
        return a.first < b.first;
    });
    QList<NetDevice> ordered;
    ordered.reserve(keyed.size());
    for (auto& [key, device] : keyed)
        ordered.append(std::move(device));
    return ordered;
}

Devices devices(const std::optional<HomeNetwork>& network, const QDateTime& now)
{
    Devices model;
    // A missing network and an empty device list give the same notice.
    if (!network || network->devices.isEmpty()) {
        model.notice = FeedNotice{u"список устройств"_s, u"network"_s};
        return model;
    }
    model.trailing = QString::number(network->devices.size());
    for (const NetDevice& device : displayOrder(network->devices)) {
        Device row;
        row.id = device.id();
        row.icon = kindIcon(device.kind);
        row.online = device.online;
        row.name = device.name;
        row.detail = Text::dotJoined({device.link, device.address.value_or(QString())});
        // An online row fills signal and rate, with a dash for a missing value, and an offline row
        // fills only the last-seen text. The unused fields stay empty.
        if (device.online) {
            row.signal = device.signal ? QString::number(*device.signal) + u" дБм"_s : u"—"_s;
            // The limit itself is not a warning: -70 stays secondary, -71 warns.
            row.signalTone = !device.signal       ? ColorRole::muted
                             : *device.signal < -70 ? ColorRole::warn
                                                  : ColorRole::secondary;
            row.rate = device.rateMbps ? QString::number(*device.rateMbps) + u" Мбит/с"_s
                                       : u"—"_s;
        } else {
            row.seen = device.lastSeen ? u"был "_s + agoText(*device.lastSeen, now)
                                       : u"не в сети"_s;
        }
        model.rows.append(row);
    }
    return model;
}

} // namespace RoutersModel
