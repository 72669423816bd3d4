#pragma once

#include <QString>

// One line to the system log (syslog, and so the journal), as plain text: the line is never
// read as a format.
void systemLog(const QString& line);
