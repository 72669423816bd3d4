#pragma once

#include <QDateTime>

#include <optional>

// The newest snapshot date over every Time Machine destination in the system preferences.
namespace TimeMachine {

// Absent when there are no such preferences or they hold no date (always, on Linux).
std::optional<QDateTime> latestSnapshot();

} // namespace TimeMachine
