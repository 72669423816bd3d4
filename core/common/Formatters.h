#pragma once

#include <QDateTime>
#include <QString>

// The short Russian texts of durations, sizes, ages and day counts that the cards, the
// reports and the issue texts share. Divisions drop their fraction.

// "42 мин" below one hour (negative as 0), else longDurationText.
QString durationText(double seconds);
// "5 ч 7 мин" below one day, else "3 дн 4 ч".
QString longDurationText(double seconds);
// "512 МБ" below 1 GiB, else "1,5 ГБ".
QString bytesText(quint64 bytes);
// "5 мин назад", "3 ч назад", "2 дн назад"; a date in the future counts as now.
QString agoText(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
// "истёк 3 дн назад", "истекает сегодня" or "12 дн".
QString expiryText(qint64 days);
// "срок прошёл", "сегодня", "завтра" or "5 дней".
QString dueText(qint64 days);
// "данные 5 мин назад" (at least one minute), from an hour on "данные 1 ч 0 мин назад".
QString dataAgeText(double seconds);
