#pragma once

#include "config/AppConfig.h"
#include "common/Level.h"
#include "platform/UserAgent.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One backup as the dashboard judges it: "backup.vault", "backup.vps" or "backup.tm".
struct BackupStatus {
    QString key;
    QString name;
    std::optional<QDateTime> last;
    Level level = Level::ok;
    QString detail;

    const QString& id() const { return key; }
    bool operator==(const BackupStatus&) const = default;
};

namespace Backups {

// The Vault job from the tail of its log and its agent's state. `manager` is the service
// manager's program; only tests pass another.
BackupStatus readVault(const AppConfig::Vault& vault, const QDateTime& now,
                       const QString& manager = UserAgent::managerPath);
// Time Machine from its preferences, else from `tmutil latestbackup`.
BackupStatus readTimeMachine(const QDateTime& now,
                             const QString& tmutil = QStringLiteral("/usr/bin/tmutil"));

// The newest start, success and failure found in a Vault log.
struct VaultLog {
    std::optional<QDateTime> start;
    std::optional<QDateTime> success;
    std::optional<QDateTime> failure;
};

VaultLog vaultLog(const QString& text);
// The Vault decision from the log text and the agent's last exit code.
BackupStatus vault(const QString& log, std::optional<qint64> exitCode, const QDateTime& now);
// The server backup from the VPS read's backup section.
BackupStatus vps(const QString& section, const QDateTime& now);

// The stamp in the path that `tmutil latestbackup` prints.
std::optional<QDateTime> tmutilDate(const QString& output);
BackupStatus timeMachine(const std::optional<QDateTime>& last, const QDateTime& now);

// The last `bytes` bytes of a file as text; an unreadable file gives the empty text.
QString tail(const QString& path, qint64 bytes);
// Day, short month, hour and minute in the user's locale and time zone.
QString format(const QDateTime& time);

} // namespace Backups
