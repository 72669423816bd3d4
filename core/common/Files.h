#pragma once

#include <QByteArray>
#include <QString>

namespace Files {

// The user's home folder ($HOME).
QString home();
// "~" and "~/..." become the home folder; anything else is returned unchanged.
QString expandTilde(const QString& path);
// Replaces the file in one step (write to a temporary, then rename), creating its folder.
// Whether a write is allowed at all (StorageGuard) is the caller's test. Returns false on
// any failure; the old file then stays as it was.
bool writeAtomically(const QString& path, const QByteArray& data);

} // namespace Files
