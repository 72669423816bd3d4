#pragma once

#include "collectors/Subscriptions.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

// Prices as the owner writes them ("1 990 ₽", "$12.50/мес") and what the month costs.
namespace Money {

// The amount and currency symbol of a price text; nothing without a known symbol or a number.
std::optional<std::pair<double, QString>> parse(const QString& text);
// The summed amounts of the monthly rows, per currency symbol.
QMap<QString, double> monthlyTotals(const QList<SubscriptionItem>& items);

} // namespace Money
