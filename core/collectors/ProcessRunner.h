#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// What the calls that share one may hold of their children's output, all together: the remote
// calls of one fleet read, whose hosts may all flood at once. Each call keeps to its own cap
// as well.
class OutputBudget {
public:
    // The cap of one call: more output is not a collector's answer but a broken or hostile peer.
    static constexpr qsizetype perCall = qsizetype(32) << 20;

    explicit OutputBudget(qsizetype bytes = perCall) : left(bytes) {}
    OutputBudget(const OutputBudget&) = delete;
    OutputBudget& operator=(const OutputBudget&) = delete;

    // Takes `bytes` if that many are left; otherwise takes nothing and says so.
    bool take(qsizetype bytes);
    void giveBack(qsizetype bytes) { left += bytes; }

private:
    std::atomic<qsizetype> left;
};

// Runs `path` with `arguments` (no shell, no search path) and blocks until it ends or
// `timeout` seconds pass. Gives the child's whole standard output as UTF-8 text only after a
// normal exit with status 0; a launch failure, a time-out, another exit status or output that
// is not valid UTF-8 give nothing. Output beyond 32 MiB, or beyond what is left of `shared`,
// ends the child's whole group at once and gives nothing. What a call that gives nothing took
// of `shared` goes back to it; the output it gives stays counted. Standard input is /dev/null
// and standard error is dropped. Safe to call from any thread, any number at once.
std::optional<QString> runProcess(const QString& path, const QStringList& arguments,
                                  double timeout, OutputBudget* shared = nullptr);
