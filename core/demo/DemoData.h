#pragma once

#include "collectors/Backups.h"
#include "collectors/Fleet.h"
#include "collectors/MacSnapshot.h"
#include "collectors/Probes.h"
#include "collectors/RemoteCollector.h"
#include "collectors/Subscriptions.h"
#include "collectors/ModuleExtras.h"
#include "limits/AILimit.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// Fixed values for every collector and feed, so the dashboard can be shown and pictured
// without a configuration, a network or any outside tool ("--demo"). Dates are offsets
// from `now`; nothing is random, so equal `now` values give equal results.
namespace DemoData {

MacSnapshot mac();
// The five placeholder sites, in the order every member uses them.
const QList<QString>& sites();
// A VPS with eight healthy units, five certificates, a server backup and three routers.
VPSInfo vps(const QDateTime& now);
QList<ProbeResult> siteProbes();
QList<ProbeResult> vpn();
// The mail server, three bots and the three VPN node hosts.
FleetSnapshot fleet(const QDateTime& now);
QList<BackupStatus> localBackups(const QDateTime& now);
QList<AILimit> ai(const QDateTime& now);
QList<SubscriptionItem> subs(const QDateTime& now);
// Every feed record filled, as the feed files would.
ModuleExtras extras(const QDateTime& now);
// 17 series of 60 points, keyed like the history series.
QHash<QString, QList<double>> sparks();
// Point i of 0..59: base + amplitude·sin(phase + i/7) + 0.3·amplitude·sin(i/2.3).
QList<double> wave(double base, double amplitude, double phase);

} // namespace DemoData
