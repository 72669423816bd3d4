#pragma once

#include "tabs/TabModels.h"

#include <QList>
#include <QString>

#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>

// A labelled day history, as the sparkline draws it.
struct SparkModel {
    QString label;
    QList<double> values;
    double minSpan = 10;
    QString unit;

    bool operator==(const SparkModel&) const = default;
};

namespace CardText {

constexpr quint64 GiB = quint64(1) << 30;

// Bytes in GiB with the given digits, ties to even, decimal comma: 14.5 GiB at 0 is "14".
QString gib(quint64 bytes, int digits);
// A percentage with its fraction dropped: 41.9 gives "41".
QString wholePercent(double percent);
// What a page that waits for the server says once the read came back without its part: "Сервер
// не сообщил о почте · SSH: SSH не ответил", the VPS read's failure where there is one.
QString unreported(const QString& what, const std::optional<QString>& vpsError);
// value / total, 0 when the total is 0.
double share(quint64 value, quint64 total);
// a + b held at the type's bounds: sums of figures from outside never wrap.
template <std::integral T> constexpr T saturatingAdd(T a, T b)
{
    using limits = std::numeric_limits<T>;
    if (b > 0 && a > limits::max() - b)
        return limits::max();
    if constexpr (std::is_signed_v<T>)
        if (b < 0 && a < limits::min() - b)
            return limits::min();
    return T(a + b);
}

} // namespace CardText
