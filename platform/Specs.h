#pragma once

#include <QString>

#include <optional>

// Fixed facts of the machine. `root` is the folder the system's own files are read under
// ("/" for this machine): <root>/sys, <root>/proc, <root>/etc/os-release.
namespace Specs {

// The product name the firmware reports, with its maker's name in front where the name
// leaves it out ("Dell XPS 13 9310"); the device tree's model on boards without one. Absent
// when neither names the machine (placeholders such as "To Be Filled By O.E.M." do not).
std::optional<QString> model(const QString& root = QStringLiteral("/"));
// The processor's brand name; absent when there is none.
std::optional<QString> chip(const QString& root = QStringLiteral("/"));
// Physical cores of the performance and the efficiency kind, on processors that have two
// kinds; absent elsewhere.
std::optional<int> performanceCores(const QString& root = QStringLiteral("/"));
std::optional<int> efficiencyCores(const QString& root = QStringLiteral("/"));
// The operating system's name and version, "Debian GNU/Linux 12".
QString os(const QString& root = QStringLiteral("/"));
// The kernel's name, "Linux".
QString kernelName(const QString& root = QStringLiteral("/"));
// The kernel's name and version without the patch level, "Linux 6.1"; absent when the
// version cannot be read.
std::optional<QString> kernel(const QString& root = QStringLiteral("/"));
// "SSD" or "HDD" for the disk that holds "/", as the kernel tells rotating disks apart;
// absent when "/" is on no block device (an overlay, a network share) or the disk says
// nothing. A volume spread over several disks is "HDD" when any of them rotates.
std::optional<QString> storageKind(const QString& root = QStringLiteral("/"));
// The memory's generation ("DDR4") where the memory controller's error reporting lists its
// modules; elsewhere only root can read the modules, so it is absent.
std::optional<QString> memoryKind(const QString& root = QStringLiteral("/"));

} // namespace Specs
