#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The backup job runs as a user agent of the service manager (a systemd user unit here).
// Asking about it is a child process the caller runs: `managerPath` with `showArguments`;
// `readShow` reads the answer.
namespace UserAgent {

// A loaded agent and how its main process last ended: absent while it never exited, else
// the exit status, or the negated signal number when a signal ended it.
struct Status {
    std::optional<qint64> lastExitCode;
};

inline const QString managerPath = QStringLiteral("/usr/bin/systemctl");

// `label` must already be a safe token: it becomes one argument.
QStringList showArguments(const QString& label);

// Absent when the agent is not loaded (unknown, masked, or an answer that does not read).
std::optional<Status> readShow(const QString& output);

} // namespace UserAgent
