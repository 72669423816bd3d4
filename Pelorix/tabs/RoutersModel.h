#pragma once

#include "collectors/RemoteCollector.h"
#include "config/HomeNetwork.h"
#include "tabs/TabModels.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The routers tab: the home network of the feed, the routers that report to the VPS, and the
// devices the home router knows.
namespace RoutersModel {

struct Home {
    QString trailing; // firmware
    std::optional<FeedNotice> notice; // no network in the feed
    QString router;
    QString pill;
    Level pillLevel = Level::ok;
    QString uplink;
    QList<TileModel> tiles;
    bool operator==(const Home&) const = default;
};

struct Fleet {
    QString trailing;
    QList<std::pair<QString, RowModel>> rows; // by router id
    QString empty;
    bool operator==(const Fleet&) const = default;
};

struct Device {
    QString id;
    QString icon;
    bool online = false;
    QString name;
    QString detail;  // link and address
    QString signal;  // online only
    ColorRole signalTone = ColorRole::secondary;
    QString rate;    // online only
    QString seen;    // offline only
    bool operator==(const Device&) const = default;
};

struct Devices {
    QString trailing;
    QList<Device> rows; // in display order
    std::optional<FeedNotice> notice;
    bool operator==(const Devices&) const = default;
};

Home home(const std::optional<HomeNetwork>& network);
// `vpsError` is the last VPS read's failure: without a snapshot the list then says so instead
// of waiting.
Fleet fleet(const std::optional<VPSInfo>& vps, const std::optional<QString>& vpsError);
Devices devices(const std::optional<HomeNetwork>& network, const QDateTime& now);

// Online first, then by name as Unicode scalars of the composed forms; a stable sort.
QList<NetDevice> displayOrder(const QList<NetDevice>& devices);
// A speed in whole megabits, truncated; "—" when absent or not a sane number.
QString speedText(const std::optional<double>& mbps);
QString kindIcon(NetDevice::Kind kind);
QString routerSubtitle(const RouterState& router);

} // namespace RoutersModel
