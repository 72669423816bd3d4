#pragma once

#include <QtGlobal>

// How many descriptors process `pid` has open, as /proc lists them; -1 when they cannot be
// listed (the process is gone, or not ours to look into). Counting this process's own includes
// the one the listing holds.
int openDescriptors(qint64 pid);
