/*
 * Reads prices out of free text and adds up what the monthly rows cost. monthlyTotals sends each
 * monthly row through parse and keeps one sum per currency symbol, without converting between
 * currencies.
 */
#include "Money.h"

#include "common/Text.h"

using namespace Qt::StringLiterals;

namespace Money {

std::optional<std::pair<double, QString>> parse(const QString& text)
{
    QString symbol;
    // The order of this list decides, not the place in the text: "€4 ($5)" is taken as dollars.
    for (const QString& candidate : {u"₽"_s, u"$"_s, u"€"_s, u"£"_s, u"₸"_s})
        if (text.contains(candidate)) {
            symbol = candidate;
            break;
        }
    if (symbol.isEmpty())
        return std::nullopt;

    // Every numeric character is kept, other scripts' digits included: they make the strict
    // reading fail instead of being silently skipped.
    QString number;
    for (const char32_t c : text.toUcs4()) {
        // A comma becomes a point and spaces vanish: "12,50 €" reads as 12.50 and "1 990 ₽" as
        // 1990.
        if (c == U',' || c == U'.')
            number.append(u'.');
        else if (QChar::isNumber(c))
            number.append(QChar::fromUcs4(c));
    }
    const auto amount = Text::toDouble(number);
    if (!amount)
        return std::nullopt;
    return std::pair(*amount, symbol);
}

QMap<QString, double> monthlyTotals(const QList<SubscriptionItem>& items)
{
    QMap<QString, double> totals;
    for (const SubscriptionItem& item : items) {
        if (!item.monthly)
            continue;
        // A row whose price does not read is left out of the sum; the others still count.
        if (const auto price = parse(item.amount))
            totals[price->second] += price->first;
    }
    return totals;
}

} // namespace Money
