#pragma once

#include <QList>

#include <optional>

// The share of availability samples (1 answered, 0 not, or averages of such).
namespace Uptime {

// The mean of the samples as they are; nothing for no samples.
std::optional<double> ratio(const QList<double>& samples);

} // namespace Uptime
