#pragma once

#include "collectors/MacSnapshot.h"

#include <QStringList>

// The plain-text report of one sample of the computer, one line per entry.
namespace MacReport {

QStringList lines(const MacSnapshot& snapshot);

} // namespace MacReport
