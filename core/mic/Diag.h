#pragma once

#include <QString>

// The microphone log, Library/Logs/Pelorix/mic.log in the home folder: one line per event,
// "2026-12-14T16:04:12Z text\n" (UTC, whole seconds), only ever appended to. The application
// and a "--mic" run may write it at the same time, so each line goes out as one append.
namespace Diag {

// Appends one line; any thread. A line that cannot be written is lost silently. The text is
// written unchanged, line breaks included.
void log(const QString& text);

// The log file's path, fixed on first use.
const QString& logURL();

} // namespace Diag
