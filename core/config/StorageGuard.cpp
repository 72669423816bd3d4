#include "config/StorageGuard.h"

namespace StorageGuard {

// Starts false through constant initialisation, before any dynamic initialiser can read it.
std::atomic<bool> readOnly{false};

} // namespace StorageGuard
