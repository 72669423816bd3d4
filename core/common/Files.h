#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace Files {

// The user's home folder ($HOME).
QString home();
// "~" and "~/..." become the home folder; anything else is returned unchanged.
QString expandTilde(const QString& path);
// Replaces the file in one step (write to a temporary, then rename), creating its folder.
// Whether a write is allowed at all (StorageGuard) is the caller's test. Returns false on
// any failure; the old file then stays as it was.
bool writeAtomically(const QString& path, const QByteArray& data);

// The largest file that readFile takes.
inline constexpr qint64 maxReadBytes = qint64(64) << 20;

// The whole content of a regular file of at most maxReadBytes. Anything else in its place (a
// FIFO, a device, a folder, a dangling link, a larger file) or a read error gives nothing. The
// file is opened without blocking, so a FIFO never holds the caller.
std::optional<QByteArray> readFile(const QString& path);
// Why readFile gave nothing: a regular file larger than maxReadBytes (also one that grows
// past it while it is read) is tooLarge, anything else unreadable.
enum class ReadFailure { unreadable, tooLarge };
std::expected<QByteArray, ReadFailure> readBounded(const QString& path);
// The last `bytes` bytes of such a file (all of it when it is shorter), under the same rules
// except that the file may be of any size.
std::optional<QByteArray> readTail(const QString& path, qint64 bytes);

} // namespace Files
