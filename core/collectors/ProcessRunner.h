#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// More output than this is not a collector's answer but a broken or hostile peer.
inline constexpr qsizetype maxProcessOutput = qsizetype(32) << 20;

// The descriptors a child's start opens at once: /dev/null for its input and for its errors, the
// two ends of its output's pipe and of Qt's launch pipe, and its pidfd. Two stay while it runs.
inline constexpr int processStart = 7;

// Runs `path` with `arguments` (no shell, no search path) and blocks until it ends or
// `timeout` seconds pass. Gives the child's whole standard output as UTF-8 text only after a
// normal exit with status 0; a launch failure, a time-out, another exit status or output that
// is not valid UTF-8 give nothing. Output beyond `maxOutput` bytes ends the child's whole
// group at once and gives nothing. Standard input is /dev/null and standard error is dropped.
// The start waits its turn for room in the table of descriptors (Descriptors), within the bound;
// without room by then, nothing is started and nothing given.
// The child is killed when the program ends, however it ends. Safe to call from any thread,
// any number at once.
std::optional<QString> runProcess(const QString& path, const QStringList& arguments, double timeout,
                                  qsizetype maxOutput = maxProcessOutput);
