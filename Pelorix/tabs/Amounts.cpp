/*
 * Writes an amount by rounding it to whole cents first and then splitting those with integer
 * arithmetic.
 */
#include "Amounts.h"

#include <algorithm>
#include <cmath>
#include <limits>

QString amountText(double amount)
{
    // Far beyond any bill; keeps the cent count inside a 64-bit integer.
    constexpr double limit = 1e15;
    if (!std::isfinite(amount))
        amount = 0;
    amount = std::clamp(amount, -limit, limit);
    const qint64 cents = std::llround(amount * 100);
    const qint64 whole = cents / 100;
    const qint64 rest = std::abs(cents % 100);
    // Division drops the sign below one unit: -0.5 is -50 cents, whole is 0, and this restores
    // "-0,50".
    const QString sign = cents < 0 && whole == 0 ? QStringLiteral("-") : QString();
    if (rest == 0)
        return QString::number(whole);
    return sign + QString::number(whole) + u',' + QString::number(rest).rightJustified(2, u'0');
}
