#pragma once

#include <atomic>

// The process-wide read-only switch. The report and picture modes set it once at start-up,
// before any other thread runs; while it is set nothing writes a state file, creates the
// settings folder or sends an alert. Each writer tests it immediately before writing.
namespace StorageGuard {

extern std::atomic<bool> readOnly;

} // namespace StorageGuard
