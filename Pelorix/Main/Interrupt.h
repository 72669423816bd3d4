#pragma once

#include <csignal>

// Ctrl-C in the microphone mode: blocked in every thread from the start, then taken from a
// descriptor by the mode itself, which cleans up before it ends.
namespace Interrupt {

sigset_t set();
// Threads inherit the mask: call it before any thread is started.
void block();

} // namespace Interrupt
