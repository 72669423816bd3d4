#include "tabs/CardParts.h"

#include "common/Text.h"

#include <QHash>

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
    return QString::number(qint64(percent));
}

double share(quint64 value, quint64 total)
{
    return total == 0 ? 0.0 : double(value) / double(total);
}

QStringList uniqueKeys(const QStringList& keys)
{
    QStringList out;
    QHash<QString, int> seen;
    for (const QString& key : keys) {
        const int n = ++seen[key];
        out << (n == 1 ? key : key + u'#' + QString::number(n));
    }
    return out;
}

} // namespace CardText
