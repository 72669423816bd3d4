#pragma once

#include "config/APIQuota.h"

#include <QDateTime>
#include <QString>

namespace QuotasText {

// "$12,50" for dollars, "90 req" for any other unit; thousands never grouped.
QString quotaAmountText(double amount, const QString& unit);
// "$12,50 из $50", with " · сброс через 3 дн 4 ч" when the quota resets.
QString meterText(const APIQuota& quota, const QDateTime& now);

} // namespace QuotasText
