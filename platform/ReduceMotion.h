#pragma once

#include <QDBusConnection>

#include <optional>

// Whether the desktop asks for less motion (the accessibility "reduce animations" switch).
namespace ReduceMotion {

// PELORIX_REDUCE_MOTION=1 or 0 wins; otherwise the desktop's setting, read over the session
// bus on first use and then followed through the portal's change signal; off when nothing
// answers. Main thread only.
bool enabled();

// The desktop's answer over `bus`: the portal's "reduced-motion" of org.freedesktop.appearance
// (1 means reduced), else GNOME's "enable-animations" of org.gnome.desktop.interface (false
// means reduced) as the portal relays it. Absent when neither answers.
std::optional<bool> readDesktop(const QDBusConnection& bus);

} // namespace ReduceMotion
