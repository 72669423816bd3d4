#pragma once

// The demonstration grown to a busy owner's numbers, for the layout tests: 40 applications,
// 20 servers and VPN nodes, 12 sites, 6 bots, 5 quotas and 8 agents, with longer names than
// the demonstration's. It goes into a Store that is not the demonstration, as the owner's own
// data would: only then does the accounts card read the account tool's files.

#include "demo/DemoData.h"
#include "store/Store.h"

#include <QDateTime>

class TempHome;

namespace DenseData {

MacSnapshot mac();
QList<ProbeResult> sites();
QList<ProbeResult> vpn();
FleetSnapshot fleet(const QDateTime& now);
ModuleExtras extras(const QDateTime& now);
// config.json in the settings folder of `home` with the demonstration's subscriptions, and four
// accounts in its Antigravity Tools folder, each with a quota of five models.
void write(const TempHome& home);

// Into a Store that has read the config.json of `write` and runs no refreshes of its own.
void apply(Store& store);

} // namespace DenseData
