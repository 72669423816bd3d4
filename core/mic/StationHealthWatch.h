#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The memory behind the Station's health verdicts. The speaker sometimes stays reachable
// while it is deaf: its capture stops, the assistant's platform service dies, or processes
// keep crashing. A probe reads three lines from it; `judge` turns each reading into a verdict.
// Crash lines count only above a baseline, the count the kernel log held when first seen
// (it falls by itself after a reboot); the other troubles need two bad probes in a row.
struct StationHealthWatch {
    // One probe's answer.
    struct Reading {
        bool running = false;        // the capture device says RUNNING
        bool platformdAlive = false; // a platform-service process exists
        qint64 exceptions = 0;       // "unhandled exception" lines in the kernel log

        bool operator==(const Reading&) const = default;
    };

    struct Verdict {
        enum class Kind { healthy, undecided, faulty };
        Kind kind = Kind::healthy;
        QString text; // why, for `faulty`

        bool operator==(const Verdict&) const = default;
    };

    std::optional<qint64> baseline;
    int badInARow = 0;

    // The probe's standard output: the capture status line, the platform-service count and
    // the crash-line count, one per line. Empty lines are skipped and blanks and tabs around
    // each line ignored; both counts must be whole decimal numbers. Anything else gives none.
    static std::optional<Reading> parse(const QString& output);

    // Crash lines above the baseline are faulty at once, every time until the count falls
    // below it again (which makes it the new baseline). Otherwise the capture and the
    // platform service decide, and one bad probe alone is undecided.
    Verdict judge(const Reading& reading);
};
