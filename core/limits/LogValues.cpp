/*
 * Reads JSON numbers and epoch seconds as range-checked integers and dates, returning nothing for
 * what does not fit, and searches bytes without copying them.
 */
#include "LogValues.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace LogValues {

namespace {

// 0001-01-01 and 9999-12-31T23:59:59 as seconds since 1970.
constexpr double earliest = -62135596800.0;
constexpr double latest = 253402300799.0;

} // namespace

bool contains(QByteArrayView haystack, QByteArrayView needle)
{
    return std::string_view(haystack.data(), size_t(haystack.size()))
               .find(std::string_view(needle.data(), size_t(needle.size()))) !=
           std::string_view::npos;
}

std::optional<qint64> whole(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = std::trunc(value.toDouble());
    // The negated comparison refuses NaN as well. The bound lies just below 2^53, up to which a
    // double holds whole numbers exactly.
    if (!(std::fabs(d) < 9.0e15))
        return std::nullopt;
    return qint64(d);
}

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d != std::trunc(d) || !(std::fabs(d) < 9.2e18))
        return std::nullopt;
    // Not a cast of d, which would round a stored integer above 2^53.
    return value.toInteger();
}

std::optional<QDateTime> fromEpochSeconds(double seconds)
{
    // NaN fails both comparisons, so it never reaches llround.
    if (!(seconds >= earliest && seconds <= latest))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

} // namespace LogValues
