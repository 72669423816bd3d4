/*
 * Words a quota as its used amount and limit, each with its unit, plus the time left when a reset
 * is known.
 */
#include "QuotasTexts.h"

#include "Amounts.h"
#include "common/Formatters.h"

using namespace Qt::StringLiterals;

namespace QuotasText {

QString quotaAmountText(double amount, const QString& unit)
{
    const QString number = amountText(amount);
    return unit == u"$" ? u'$' + number : number + u' ' + unit;
}

QString meterText(const APIQuota& quota, const QDateTime& now)
{
    QString text = quotaAmountText(quota.used, quota.unit) + u" из "_s +
                   quotaAmountText(quota.limit, quota.unit);
    // Milliseconds become seconds for durationText: a reset 90,000 ms ahead passes 90.0.
    if (quota.resets)
        text += u" · сброс через "_s + durationText(double(now.msecsTo(*quota.resets)) / 1000.0);
    return text;
}

} // namespace QuotasText
