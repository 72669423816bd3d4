#pragma once

// The Station microphone without any window, until Ctrl-C: one status line per change.
namespace MicMode {

// Runs the mode to its end: 1 without a usable Station, 0 after Ctrl-C and the clean-up.
// SIGINT must have been blocked (Interrupt::block) before any thread was started.
int run(int argc, char** argv);

} // namespace MicMode
