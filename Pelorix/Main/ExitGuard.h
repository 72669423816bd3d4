#pragma once

#include <QList>

#include <sys/types.h>

// The last steps of the program's exit, after the Station has been cleaned up and the
// history saved: nothing it started may outlive it, and the exit must not hang on a read that
// is still under way (an ssh call waits up to 40 s for its answer).
namespace ExitGuard {

// The processes whose parent is this one, zombies left out.
QList<pid_t> children();
// Asks every child to end (its whole group when it leads one), waits up to `graceMs` for them
// to go, then kills what is left. Returns how many had to be killed.
int endChildren(int graceMs);
// From now on the process ends with `status` after `ms`, whatever still runs then.
void armWatchdog(int ms, int status = 0);
// Ends the process as the signal's default action would, so that its parent sees the signal,
// once every child has been ended (endChildren with `graceMs`).
[[noreturn]] void dieOfSignal(int number, int graceMs);

// For the modes with nothing to save (the pictures and the reports): from now on SIGTERM,
// SIGINT and SIGHUP end the process as their default action would, so its parent sees the
// signal, but only once every child has been ended (endChildren with `graceMs`). A thread of
// its own takes them, so a mode busy on its main thread ends as promptly. Children started
// later still get the default actions (exec resets a caught signal).
void endChildrenOnSignals(int graceMs);

} // namespace ExitGuard
