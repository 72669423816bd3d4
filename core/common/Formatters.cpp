/*
 * Turns durations, sizes and day counts into short Russian interface text. Durations drop their
 * remainder instead of rounding, and the floating-point ones pass through wholeSeconds, which
 * keeps the integer conversion defined. durationText hands over to longDurationText from one hour
 * on, and dataAgeText builds on durationText.
 */
#include "common/Formatters.h"

#include "common/Text.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Seconds with the fraction dropped; callers never pass values beyond the range, which
// are clamped here only to stay defined.
qint64 wholeSeconds(double s)
{
    if (std::isnan(s))
        return 0;
    // 2^63 is the first double above the qint64 range, so it must be caught before the cast.
    if (s >= 0x1p63)
        return std::numeric_limits<qint64>::max();
    if (s <= -0x1p63)
        return std::numeric_limits<qint64>::min();
    return qint64(s);
}

} // namespace

QString durationText(double seconds)
{
    const double s = std::isnan(seconds) || seconds < 0 ? 0 : seconds;
    // 3599 s gives 59 minutes; 3600 s goes on as 1 hour 0 minutes.
    if (s < 3600)
        return QString::number(wholeSeconds(s) / 60) + u" мин"_s;
    return longDurationText(s);
}

QString longDurationText(double seconds)
{
    const qint64 t = wholeSeconds(seconds);
    if (t < 86400)
        return u"%1 ч %2 мин"_s.arg(t % 86400 / 3600).arg(t % 3600 / 60);
    return u"%1 дн %2 ч"_s.arg(t / 86400).arg(t % 86400 / 3600);
}

QString bytesText(quint64 bytes)
{
    constexpr quint64 gib = 1ull << 30;
    if (bytes < gib)
        return QString::number(bytes >> 20) + u" МБ"_s;
    return Text::fixed(double(bytes) / double(gib), 1) + u" ГБ"_s;
}

QString agoText(const QDateTime& date, const QDateTime& now)
{
    // A date later than now counts as zero minutes ago.
    const qint64 a = std::max<qint64>(date.msecsTo(now), 0) / 1000;
    if (a < 3600)
        return QString::number(a / 60) + u" мин назад"_s;
    if (a < 86400)
        return QString::number(a / 3600) + u" ч назад"_s;
    return QString::number(a / 86400) + u" дн назад"_s;
}

QString expiryText(qint64 days)
{
    // Negating as unsigned turns -3 into 3 and cannot overflow even for the smallest qint64.
    if (days < 0)
        return u"истёк "_s + QString::number(0 - quint64(days)) + u" дн назад"_s;
    if (days == 0)
        return u"истекает сегодня"_s;
    return QString::number(days) + u" дн"_s;
}

QString dueText(qint64 days)
{
    if (days < 0)
        return u"срок прошёл"_s;
    if (days == 0)
        return u"сегодня"_s;
    if (days == 1)
        return u"завтра"_s;
    return QString::number(days) + u' ' + Text::plural(days, u"день"_s, u"дня"_s, u"дней"_s);
}

QString dataAgeText(double seconds)
{
    // Shows at least one minute, also for negative or NaN ages.
    const qint64 m = std::max<qint64>(wholeSeconds(seconds / 60), 1);
    if (m <= 59)
        return u"данные "_s + QString::number(m) + u" мин назад"_s;
    return u"данные "_s + durationText(seconds) + u" назад"_s;
}
