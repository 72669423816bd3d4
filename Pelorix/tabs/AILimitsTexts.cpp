/*
 * Turns a usage limit and its windows into the card's short texts. The functions keep no state:
 * the caller hands in the current time, so every age and countdown of one update can be measured
 * from the same moment.
 */
#include "AILimitsTexts.h"

#include "common/Formatters.h"
#include "common/Text.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace AILimitsText {

QString count(qsizetype limits)
{
    return QString::number(limits) + u' ' +
           Text::plural(limits, u"подписка"_s, u"подписки"_s, u"подписок"_s);
}

QString sourceLine(const AILimit& limit, const QDateTime& now)
{
    // A reading exactly one hour old still counts as fresh, and so does one stamped in the future,
    // because its difference is negative.
    if (!limit.asOf || limit.asOf->msecsTo(now) <= 3600 * 1000)
        return limit.source;
    // Day, short month and time in the default locale's own order.
    const QString when = QLocale().toString(limit.asOf->toLocalTime(), u"d MMM, HH:mm"_s);
    return limit.source + u" · на "_s + when;
}

QString windowLine(const LimitWindow& window, const QDateTime& now)
{
    std::optional<QString> reset;
    if (window.resetsAt)
        reset = u"через "_s + durationText(double(now.msecsTo(*window.resetsAt)) / 1000.0);

    QStringList parts;
    // Without a usage figure the note takes its place and the reset time may still follow; with a
    // figure the note appears only when there is no reset time.
    if (!window.used) {
        parts << window.note.value_or(u"нет данных"_s);
        if (reset)
            parts << *reset;
    } else {
        // The used share is a fraction: 0.505 becomes 50.5 and rounds to 51%. Infinity and NaN
        // count as 0, and the clamp keeps the cast to an integer defined.
        const double percent = std::isfinite(*window.used) ? std::round(*window.used * 100) : 0;
        parts << window.prefix() + QString::number(qint64(std::clamp(percent, -1e9, 1e9))) + u'%';
        if (reset)
            parts << *reset;
        else if (window.note)
            parts << *window.note;
    }
    return Text::dotJoined(parts);
}

} // namespace AILimitsText
