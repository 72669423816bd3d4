#pragma once

#include <QList>
#include <QString>

#include <optional>

// Memory of the computer; every figure in bytes.
struct MemoryInfo {
    quint64 total = 0;
    quint64 app = 0;
    quint64 wired = 0;
    quint64 compressed = 0;
    quint64 cached = 0;
    quint64 swapTotal = 0;
    quint64 swapUsed = 0;
    int freePercent = 100; // the kernel's memory-status level, 0 to 100

    quint64 used() const { return app + wired + compressed; }
    // "норма", "повышенное" or "высокое"; the health rules read these words back.
    QString pressure() const;

    bool operator==(const MemoryInfo&) const = default;
};

// One group of processes that belong to one application.
struct AppUsage {
    QString name;
    quint64 rss = 0; // bytes
    double cpu = 0;  // percent of one processor, so a group can exceed 100
    int count = 0;

    const QString& id() const { return name; }
    bool operator==(const AppUsage&) const = default;
};

// One mounted volume.
struct DiskInfo {
    QString label;
    QString path;
    quint64 total = 0;    // bytes
    quint64 free = 0;     // bytes available to an ordinary user
    quint64 reserved = 0; // bytes kept for the superuser: neither used nor available

    const QString& id() const { return path; }
    // As df counts it: the reserve is not in use. 0 when free and reserve exceed the total.
    quint64 used() const;
    // df's "Use%": used / (used + free) in percent, rounded up; 0 for an empty volume.
    int usedPercent() const;
    // used / (used + free), 0 for an empty volume.
    double usedShare() const;
    bool operator==(const DiskInfo&) const = default;
};

struct PowerInfo {
    std::optional<int> percent; // battery charge
    bool onAC = false;
    bool charging = false;

    bool operator==(const PowerInfo&) const = default;
};

// One sample of the computer.
struct MacSnapshot {
    MemoryInfo memory;
    QList<AppUsage> apps;  // largest memory first
    QList<DiskInfo> disks; // the system volume first
    PowerInfo power;
    QList<double> load = {0, 0, 0}; // 1-, 5- and 15-minute load averages
    int cpuCount = 0;               // active processors
    double uptime = 0;              // seconds since the system started

    bool operator==(const MacSnapshot&) const = default;
};
