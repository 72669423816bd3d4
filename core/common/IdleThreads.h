#pragma once

// The program's pools of waiting threads (probes, ssh reads): how long an idle thread waits for
// more work before it ends. Each holds an event dispatcher, and with it a descriptor, while it
// lives; the next round of reads is 15 s away at the soonest. What a round freed is given back
// to the system once its threads have ended, so that wait counts from this too.
namespace IdleThreads {

inline constexpr int expiryMs = 2000;

} // namespace IdleThreads
