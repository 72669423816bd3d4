/*
 * Small number and text helpers for the cards, covering the inputs that would otherwise print
 * nonsense.
 */
#include "tabs/CardParts.h"

#include "common/Text.h"

#include <cmath>

namespace CardText {

QString gib(quint64 bytes, int digits)
{
    return Text::fixed(double(bytes) / double(GiB), digits);
}

QString wholePercent(double percent)
{
    if (!std::isfinite(percent))
        return QStringLiteral("0");
    // The cast cuts off the fraction, so 99.9 gives "99" and a full 100 shows only once reached.
    return QString::number(qint64(percent));
}

QString unreported(const QString& what, const std::optional<QString>& vpsError)
{
    QString text = QStringLiteral("Сервер не сообщил о ") + what;
    if (vpsError)
        text += QStringLiteral(" · SSH: ") + *vpsError;
    return text;
}

double share(quint64 value, quint64 total)
{
    // A zero total gives 0 instead of a division by zero.
    return total == 0 ? 0.0 : double(value) / double(total);
}

} // namespace CardText
