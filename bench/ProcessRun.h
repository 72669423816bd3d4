#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One whole run of a program, its output dropped: wall time from the spawn to the reaped exit,
// and the CPU time the kernel charged to it (user + system, its threads included).
struct ProcessTimes {
    double wall = 0; // s
    double cpu = 0;  // s
};

// Runs `program` with this process's environment, `env` entries ("NAME=value") replacing
// theirs; nothing when it cannot be started or does not exit with 0.
std::optional<ProcessTimes> timeProcess(const QString& program, const QStringList& arguments,
                                        const QStringList& env);

// The median of `values` (not empty).
double median(QList<double> values);
