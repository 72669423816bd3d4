#pragma once

#include <QProcess>

// Ends a process that a test or a benchmark started: asked first, killed after five seconds.
void endProcess(QProcess& process);
