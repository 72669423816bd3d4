#pragma once

#include "config/DashboardTab.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the argument list once into the mode the program runs. Options are whole,
// case-sensitive arguments found at their first occurrence; the words after an option
// are taken by position, whatever they are.
namespace CommandLine {

enum class Mode { app, json, limits, mic, snapshots };

// One picture to render: the PNG path and, for a dashboard picture, its tab.
struct SnapshotJob {
    QString path;
    std::optional<DashboardTab> tab;

    bool operator==(const SnapshotJob&) const = default;
};

struct Choice {
    Mode mode = Mode::app;
    // "graphite" or "classic", pinned only when some argument begins with "--snapshot".
    std::optional<QString> look;
    // The two reports and the application's demonstration write no file at all.
    bool readOnly = false;
    // Snapshot modes.
    QList<SnapshotJob> jobs;
    // "--snapshot-tabs": the folder made first, with its parents.
    std::optional<QString> folder;
    bool issues = false;
    bool panel = false;
    double width = 1600;
    double height = 1000;
    // "--demo": the demonstration data in the pictures or in the application.
    bool demo = false;
};

Choice parse(const QStringList& arguments);
// main's arguments, decoded as the system's local 8-bit text.
QStringList arguments(int argc, char** argv);

// "%02d-<raw>.png": 01-mac.png ... 10-agents.png.
QString tabFileName(DashboardTab tab);

} // namespace CommandLine
