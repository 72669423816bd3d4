#pragma once

#include "CommandLine.h"

// The picture modes: one pass of the refreshes (or the demonstration data), a wait of at
// most 60 s for the data, then every picture in order. Returns at once; the run ends the
// event loop with 0 after the last picture, or 1 at the first failure.
namespace SnapshotRun {

void start(const CommandLine::Choice& choice);

} // namespace SnapshotRun
