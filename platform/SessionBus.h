#pragma once

class QProcessEnvironment;

// Whether the user's session bus is there to be reached. Without one, libdbus would start a
// bus daemon of its own for the process ("dbus-launch --autolaunch" on an X display) the first
// time anything asks for the session bus, Qt's accessibility bridge, tray and menu bar
// included; that daemon would outlive the program.
namespace SessionBus {

// DBUS_SESSION_BUS_ADDRESS names a bus, or the user bus socket $XDG_RUNTIME_DIR/bus (which
// libdbus takes without the variable) is ours. False once preventAutolaunch() stood in.
bool available();

// Where no bus is available, sets DBUS_SESSION_BUS_ADDRESS to an address that no D-Bus
// library connects to, so that nothing in this process launches a bus: every session-bus
// user simply finds none. Call it first, before any thread starts.
void preventAutolaunch();

// The environment for a program handed to the desktop: this process's, without the stand-in
// address, as the program was given it.
QProcessEnvironment desktopEnvironment();

} // namespace SessionBus
