#pragma once

// The Station microphone without any window, until Ctrl-C: one status line per change.
namespace MicMode {

// Blocks SIGINT for every thread the process will start; call first thing in main.
void blockInterrupt();
// Runs the mode to its end: 1 without a usable Station, 0 after Ctrl-C and the clean-up.
int run(int argc, char** argv);

} // namespace MicMode
