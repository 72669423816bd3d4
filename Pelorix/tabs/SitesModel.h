#pragma once

#include "collectors/Probes.h"
#include "collectors/RemoteCollector.h"
#include "config/AppConfig.h"
#include "tabs/TabModels.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The sites tab: four tiles over one table of the site probes made from this machine.
namespace SitesModel {

// What the tab reads of the Store.
struct Input {
    QList<ProbeResult> sites;                // in configuration order
    QHash<QString, QList<double>> sparks;    // history series by key
    std::optional<VPSInfo> vps;              // the last good snapshot, for the certificates
    std::optional<AppConfig> config;         // absent while none is loaded
    bool failLocally = false;                // every site fails from here while the VPS answers
};

struct Row {
    QString id; // name and host
    QString host;
    Level dot = Level::ok;
    QString code;
    ColorRole codeTone = ColorRole::secondary;
    QString response;
    ColorRole responseTone = ColorRole::text;
    QList<double> spark; // response times of the day
    QString uptime;
    ColorRole uptimeTone = ColorRole::muted;
    QString cert;
    ColorRole certTone = ColorRole::muted;
    bool operator==(const Row&) const = default;
};

struct Model {
    QList<TileModel> tiles;
    QList<Row> rows;
    QString empty; // shown when there are no rows
    std::optional<QString> note; // the path from this machine is broken
    bool operator==(const Model&) const = default;
};

Model build(const Input& in, const QDateTime& now);

// "100%" from 0.9995 up, two decimals from 0.99, one below: "99,94%", "98,8%".
QString uptimeText(double ratio);
// Whole days until the expiry, rounded down: 10 hours ahead gives 0, 10 hours ago gives -1.
qint64 certDays(const QDateTime& expiry, const QDateTime& now);
// The mean of a site's "up" series; absent without samples.
std::optional<double> siteUptime(const QHash<QString, QList<double>>& sparks, const QString& host);

} // namespace SitesModel
