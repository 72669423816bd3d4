#pragma once

#include "collectors/MacSnapshot.h"

#include <QStringList>

// The plain-text report of one sample of the computer, one line per entry.
namespace MacReport {

// `system` names the system the report runs on ("Linux"): the memory figures are its
// own, and the volume at "/" is its disk.
QStringList lines(const MacSnapshot& snapshot, const QString& system);

} // namespace MacReport
