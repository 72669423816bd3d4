#pragma once

#include "limits/AILimit.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

// The plain-text report of the AI limits.
namespace LimitsReport {

// Claude, Codex and Antigravity, each read once by a fresh reader from the usual places.
QList<AILimit> readAll();

// A head line per service, one line per window (reset times counted from `now`), and the
// time the reads took.
QStringList lines(const QList<AILimit>& limits, const QDateTime& now, double elapsedSeconds);

} // namespace LimitsReport
