#pragma once

#include <QString>

#include <optional>

// Fixed facts of the machine. `root` is the folder the system's own files are read under
// ("/" for this machine): <root>/sys, <root>/proc/cpuinfo, <root>/etc/os-release.
namespace Specs {

// The product name the firmware reports; absent when there is none.
std::optional<QString> model(const QString& root = QStringLiteral("/"));
// The processor's brand name; absent when there is none.
std::optional<QString> chip(const QString& root = QStringLiteral("/"));
// Physical cores of the performance and the efficiency kind, on processors that have two
// kinds; absent elsewhere.
std::optional<int> performanceCores(const QString& root = QStringLiteral("/"));
std::optional<int> efficiencyCores(const QString& root = QStringLiteral("/"));
// The operating system's name and version, "Debian GNU/Linux 12".
QString os(const QString& root = QStringLiteral("/"));

} // namespace Specs
