/*
 * Averages samples by plain sum and division, catching the empty list before dividing.
 */
#include "Uptime.h"

namespace Uptime {

std::optional<double> ratio(const QList<double>& samples)
{
    if (samples.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (double s : samples)
        sum += s;
    return sum / double(samples.size());
}

} // namespace Uptime
