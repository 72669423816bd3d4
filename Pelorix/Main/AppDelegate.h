#pragma once

// What quitting means. Closing the last window keeps the program running beside its tray
// icon; at the end of the run the Station is cleaned up and the history book saved.
namespace AppDelegate {

// False: the dashboard window is one view among two.
bool applicationShouldTerminateAfterLastWindowClosed();
// On the main thread, when the run loop is about to end: the Station's remote clean-up,
// waited for (bounded by the microphone itself), then the history book of the live Store.
void applicationWillTerminate();

} // namespace AppDelegate
