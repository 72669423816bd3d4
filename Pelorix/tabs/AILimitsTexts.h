#pragma once

#include "limits/AILimit.h"

#include <QDateTime>
#include <QString>

// What the AI limits card writes: the title's count, each service's source line and each
// window's meter text.
namespace AILimitsText {

// "3 подписки".
QString count(qsizetype limits);
// The source alone, with " · на " and the reading's day, month and time once it is older
// than an hour.
QString sourceLine(const AILimit& limit, const QDateTime& now);
// "≥50% · через 2 ч 5 мин", "100% · лимит исчерпан", "нет данных".
QString windowLine(const LimitWindow& window, const QDateTime& now);

} // namespace AILimitsText
