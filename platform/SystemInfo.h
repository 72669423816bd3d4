#pragma once

#include <QString>

#include <array>
#include <expected>

// Load, processors, uptime and physical memory of the running system.
namespace SystemInfo {

// The 1-, 5- and 15-minute load averages; why not when the system does not give all three.
std::expected<std::array<double, 3>, QString> loadAverages();
// Processors online now.
int activeProcessorCount();
// All logical processors, online or not.
int processorCount();
// Physical memory in bytes.
quint64 physicalMemory();
// Seconds since the system started, from <procRoot>/uptime; why not when it cannot be read.
std::expected<double, QString> uptime(const QString& procRoot = QStringLiteral("/proc"));

} // namespace SystemInfo
