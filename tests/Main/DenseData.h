#pragma once

// The demonstration grown to a busy owner's numbers, for the layout tests: 40 applications,
// 20 servers and VPN nodes, 12 sites, 6 bots, 5 quotas and 8 agents, with longer names than
// the demonstration's. Load the demonstration first, then apply this over it.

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
// Four accounts in the Antigravity Tools folder of `home`, each with a quota of five models.
void writeAntigravityAccounts(const TempHome& home);

// Over the demonstration already in `store`.
void apply(Store& store);

} // namespace DenseData
