#pragma once

#include <QDBusConnection>
#include <QStringList>

#include <functional>

// The desktop's file manager, through the org.freedesktop.FileManager1 interface on the
// session bus (Nautilus, Dolphin, Nemo, Thunar and the rest serve it).
namespace FileManager {

// Shows each path selected in a window of its folder. Returns at once; `done` follows on the
// calling thread with whether a file manager took the request (false when none answered
// within 5 s or the bus is not there). Without `bus`, the session bus when there is one.
void showItems(const QStringList& paths, std::function<void(bool)> done);
void showItems(const QStringList& paths, std::function<void(bool)> done, const QDBusConnection& bus);

} // namespace FileManager
