#pragma once

#include <QString>

#include <array>

// Load, processors, uptime and physical memory of the running system.
namespace SystemInfo {

// The 1-, 5- and 15-minute load averages; a value the system does not give stays 0.
std::array<double, 3> loadAverages();
// Processors online now.
int activeProcessorCount();
// All logical processors, online or not.
int processorCount();
// Physical memory in bytes.
quint64 physicalMemory();
// Seconds since the system started, from <procRoot>/uptime; 0 when it cannot be read.
double uptime(const QString& procRoot = QStringLiteral("/proc"));

} // namespace SystemInfo
