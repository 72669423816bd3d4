#pragma once

#include "collectors/MacSpecs.h"
#include "config/SyncItem.h"

#include <QString>

// Reads the fixed facts of the computer and its iCloud Drive entry. No state; never fails.
namespace MacSpecsReader {

// The computer the program runs on; sources that cannot be read give their fallbacks.
MacSpecs read();
// The same from the system files under `root` (tests point it at a fixture tree).
MacSpecs read(const QString& root);

// iCloud Drive as one synchronised storage of the home folder `home`.
SyncItem iCloud(const QString& home);

} // namespace MacSpecsReader
