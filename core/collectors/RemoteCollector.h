#pragma once

#include "collectors/Backups.h"
#include "collectors/Routers.h"
#include "config/AppConfig.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// One systemd unit of the VPS.
struct ServiceState {
    QString unit;
    bool ok = false;
    QString state;
    qint64 restarts = 0;

    const QString& id() const { return unit; }
    bool operator==(const ServiceState&) const = default;
};

// One reading of the VPS.
struct VPSInfo {
    QString name;
    QString ip;
    QDateTime generatedAt;
    double cpuPercent = 0;
    qint64 cpuCount = 0;
    quint64 ramTotal = 0;
    quint64 ramUsed = 0;
    quint64 swapTotal = 0;
    quint64 swapUsed = 0;
    quint64 diskTotal = 0;
    quint64 diskUsed = 0;
    double uptime = 0;
    QList<ServiceState> services;
    QMap<QString, QDateTime> certificates;
    qint64 sshFailedLastHour = 0;
    std::optional<qint64> sshBanned;
    std::optional<BackupStatus> backup;
    QList<RouterState> routers;
    QDateTime fetchedAt = QDateTime::currentDateTime();
};

// The VPS read: one ssh call that prints the server's snapshot file and marked sections.
// The site and port probes of the same namespace live in collectors/Probes.h.
namespace RemoteCollector {

// Why a reading failed; compared by case alone.
enum class VPSError { ssh, format };
QString text(VPSError error);

// The snapshot file that a job on the server rewrites, decoded strictly.
struct Snapshot {
    struct Metrics {
        struct Disk {
            quint64 totalBytes = 0;
            quint64 usedBytes = 0;
        };
        double cpuPercent = 0;
        qint64 cpuCount = 0;
        quint64 ramTotalBytes = 0;
        quint64 ramAvailableBytes = 0;
        quint64 swapTotalBytes = 0;
        quint64 swapFreeBytes = 0;
        Disk disk;
        double uptimeSeconds = 0;
    };
    struct Service {
        QString unit;
        std::optional<QString> activeState;
        std::optional<QString> subState;
        std::optional<qint64> nRestarts;
    };
    struct Site {
        QString host;
        std::optional<double> certificateExpiresAt;
    };
    struct Log {
        std::optional<QString> category;
    };

    double generatedAt = 0;
    Metrics metrics;
    QList<Service> services;
    QList<Site> sites;
    std::optional<QList<Log>> logs;

    // A required key missing, null or of another type fails the whole document; the error
    // names that key ("metrics.disk.used_bytes", "services[2].NRestarts").
    static std::expected<Snapshot, QString> fromJson(const QByteArray& json);
};

// Reads the VPS; blocks up to 20 s. `ssh` is the client program; only tests pass another.
std::expected<VPSInfo, VPSError> vps(const AppConfig::VPS& vps, const QSet<QString>& ownIPs,
                                     const QString& ssh = QStringLiteral("/usr/bin/ssh"));

// Splits remote output at lines beginning with "#QEL-"; the text before the first marker
// stays under the empty key. Empty lines are kept.
QMap<QString, QString> sections(const QString& text);
// Distinct sshd connections with a failed login, leaving out those that then logged in and
// those from an address in `ignoring`.
qint64 sshAttempts(const QString& section, const QSet<QString>& ignoring);
// The "Currently banned:" figure of fail2ban's status.
std::optional<qint64> banned(const QString& section);

// The batch-mode ssh argument list shared by every remote call: options, identity file
// (leading tilde expanded), target, and the remote command as one argument.
QStringList sshArguments(const QString& key, const QString& target, const QString& command);

QString snapshotCommand(const AppConfig::VPS& vps);
VPSInfo vpsInfo(const Snapshot& snapshot, const AppConfig::VPS& vps);
// The first blank-separated piece shaped like a dotted quad.
std::optional<QString> firstIPv4(QStringView text);

} // namespace RemoteCollector
