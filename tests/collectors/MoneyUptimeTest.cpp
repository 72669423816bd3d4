/*
 * Price texts in a table show how an amount and a currency sign are drawn from free text. Monthly
 * totals build on that reading and are kept per sign. The uptime ratio is checked separately,
 * including its absence for an empty list.
 */
#include "collectors/Money.h"
#include "collectors/Uptime.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Money, Parse)
{
    using Price = std::optional<std::pair<double, QString>>;
    // Digits are joined across what stands between them, so "10 € + 12 $" reads as 1012, and a
    // minus sign is dropped. Comma and point both serve as the decimal mark, so "1,234.56 $" has
    // two and fails. An amount without a currency sign fails too.
    const QList<std::pair<QString, Price>> cases = {
        {u"1 990 ₽"_s, std::pair(1990.0, u"₽"_s)},
        {u"1\u00a0990\u00a0₽"_s, std::pair(1990.0, u"₽"_s)},
        {u"9,99 €"_s, std::pair(9.99, u"€"_s)},
        {u"$12.50/мес"_s, std::pair(12.5, u"$"_s)},
        {u"-5 $"_s, std::pair(5.0, u"$"_s)},
        {u"10 € + 12 $"_s, std::pair(1012.0, u"$"_s)},
        {u"£3"_s, std::pair(3.0, u"£"_s)},
        {u"₸ 2500"_s, std::pair(2500.0, u"₸"_s)},
        {u"1,234.56 $"_s, std::nullopt},
        {u"500"_s, std::nullopt},
        {u"₽"_s, std::nullopt},
        {u"., ₽"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"бесплатно"_s, std::nullopt},
        // Numeric but not ASCII digits: kept, so the reading fails.
        {u"٥ $"_s, std::nullopt},
        {u"5½ $"_s, std::nullopt},
        {u"𝟓 $"_s, std::nullopt},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(Money::parse(text), want) << text.toStdString();
}

TEST(Money, MonthlyTotalsCountOnlyMonthlyRowsThatParse)
{
    const auto row = [](const QString& amount, bool monthly) {
        return SubscriptionItem{.name = amount, .amount = amount, .monthly = monthly};
    };
    const QMap<QString, double> totals = Money::monthlyTotals({
        row(u"300 ₽"_s, true),
        row(u"2,5 $"_s, true),
        row(u"бесплатно"_s, true),
        row(u"5000 ₽"_s, false),
        row(u"200 ₽"_s, true),
    });
    // The two monthly rouble rows give 300 + 200; the 5000 is not monthly and the word has no
    // amount.
    EXPECT_EQ(totals, (QMap<QString, double>{{u"₽"_s, 500}, {u"$"_s, 2.5}}));
    EXPECT_TRUE(Money::monthlyTotals({}).isEmpty());
}

TEST(Uptime, RatioIsThePlainMean)
{
    // These means are exact in binary, so plain equality is enough.
    EXPECT_EQ(Uptime::ratio({1, 1, 0, 1}), 0.75);
    EXPECT_EQ(Uptime::ratio({1}), 1.0);
    EXPECT_EQ(Uptime::ratio({0.5, 2}), 1.25); // not clamped
    EXPECT_EQ(Uptime::ratio({}), std::nullopt);
}
