#pragma once

#include <QString>

// Why a figure of the system could not be read, told in the words the log shows.
namespace Unreadable {

// The source and the system's word for the error: "/proc/meminfo: Too many open files".
QString why(const QString& source, int error);
// An error that says the reading cannot be made for now (no descriptor or memory left), not
// that the thing read is absent or forbidden.
bool isShortage(int error);

} // namespace Unreadable
