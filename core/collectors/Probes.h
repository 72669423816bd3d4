#pragma once

#include "config/AppConfig.h"

#include <QString>
#include <optional>

// One site or TCP probe.
struct ProbeResult {
    QString name;
    QString host;
    bool ok = false;
    std::optional<qint64> code; // HTTP status, 0 for an answer that is not HTTP; sites only
    std::optional<qint64> ms;

    QString id() const { return name + host; }
    bool operator==(const ProbeResult&) const = default;
};

// Probes made from this machine. They block the calling thread (any thread) until the answer
// or the time-out, and never fail: a failure is a result with `ok` false.
namespace RemoteCollector {

// How long a site probe lasts at the most.
inline constexpr double siteSeconds = 10;

// HTTPS HEAD of "https://<host>/"; `ok` when a status from 1 to 499 arrived.
ProbeResult site(const QString& host);
// TCP connection to the target; `ok` when it is ready within `timeout` seconds. No data is
// exchanged.
ProbeResult tcp(const AppConfig::Target& target, double timeout);

} // namespace RemoteCollector
