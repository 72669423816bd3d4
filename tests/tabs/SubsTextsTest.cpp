/*
 * Checks the strings and levels behind the subscription tiles, payment rows, AI limits, quotas and
 * accounts by calling the text functions directly on hand-made values, without building a widget.
 * The fixture holds a Russian default locale for the length of a test. Where a text depends on the
 * time, a fixed `now` is passed in, so the results do not move with the clock.
 */
#include "tabs/AILimitsTexts.h"
#include "tabs/AccountsTexts.h"
#include "tabs/Amounts.h"
#include "tabs/QuotasTexts.h"
#include "tabs/SubsTexts.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The thin space, U+2009, expected between groups of three digits.
const QString thin = QString(QChar(0x2009));

class SubsTexts : public testing::Test {
protected:
    // The default locale is process-wide, hence the reset in TearDown.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// `next` is the same date whatever `daysLeft` says, so levels and counts in these tests follow
// from `daysLeft`, and the date matters just for the day and month of a row.
SubscriptionItem item(const QString& name, qint64 daysLeft, bool monthly = true,
                      const QString& amount = u"100 ₽"_s)
{
    SubscriptionItem s;
    s.name = name;
    s.amount = amount;
    s.daysLeft = daysLeft;
    s.monthly = monthly;
    s.next = QDateTime(QDate(2026, 3, 5), QTime(0, 0));
    return s;
}

} // namespace

TEST_F(SubsTexts, MoneyInWholeCents)
{
    // Roubles lead although "₽" sorts after "$" and "₸" in the map; the rest keep key order, so
    // "£" precedes "¥". A sign such as "$" goes before its amount, and cents appear when they are
    // not zero. The sum 344.25 + 913.32 + 187.43 is 1445 give or take a binary rounding error, so
    // it has to be rounded to cents before it is judged whole, or it could gain a ",00" or lose a
    // rouble.
    const QList<std::pair<QMap<QString, double>, QString>> cases{
        {{{u"₽"_s, 1500}, {u"$"_s, 12.5}, {u"₸"_s, 3}}, u"1"_s + thin + u"500 ₽ + $12,50 + 3 ₸"_s},
        {{{u"₽"_s, 999}}, u"999 ₽"_s},
        {{{u"₽"_s, 1000}}, u"1"_s + thin + u"000 ₽"_s},
        {{{u"€"_s, 1234.5}}, u"€1234,50"_s},
        {{{u"₽"_s, 344.25 + 913.32 + 187.43}}, u"1"_s + thin + u"445 ₽"_s},
        {{{u"¥"_s, 7}, {u"£"_s, 2}, {u"₽"_s, 1234567}},
         u"1"_s + thin + u"234"_s + thin + u"567 ₽ + £2 + ¥7"_s},
    };
    for (const auto& [totals, text] : cases)
        EXPECT_EQ(monthlyTotalsText(totals), text) << text.toStdString();
    // Groups count what the reader sees as characters: an accent stays on its letter, an
    // emoji with its skin tone is one.
    const QString accent = QString(QChar(0x0301)), thumb = u"👍🏽"_s;
    // Counting UTF-16 units would break these cases: the thumb with its skin tone takes four
    // units, so thumb + "12" is six units but three characters and gets no separator. In "abc" +
    // accent + "d" there are four characters, so the cut falls after "a".
    const std::pair<QString, QString> groups[] = {
        {u"abcd"_s, u"a"_s + thin + u"bcd"_s},
        {u"1234567"_s, u"1"_s + thin + u"234"_s + thin + u"567"_s},
        {u"abc"_s, u"abc"_s},
        {QString(), QString()},
        {u"abc"_s + accent + u"d"_s, u"a"_s + thin + u"bc"_s + accent + u"d"_s},
        {u"e"_s + accent + u"12"_s, u"e"_s + accent + u"12"_s},
        {thumb + u"12"_s, thumb + u"12"_s},
        {u"1"_s + thumb + u"23"_s, u"1"_s + thin + thumb + u"23"_s},
    };
    for (const auto& [text, grouped] : groups)
        EXPECT_EQ(groupThousands(text), grouped) << text.toStdString();
    EXPECT_EQ(amountText(-0.5), u"-0,50"_s);
    // Not-a-number is printed as a plain zero, so it cannot leak "nan" into a text.
    EXPECT_EQ(amountText(qQNaN()), u"0"_s);
}

TEST_F(SubsTexts, PaymentRowsAndTiles)
{
    struct Case {
        qint64 days;
        std::optional<Level> highlight;
        Level bar;
    };
    // The two levels part ways at 4 to 7 days: the row is highlighted as warn while its bar is
    // still ok. Up to 3 days both are bad, and a passed payment (-1) gets no highlight.
    const QList<Case> cases{{-1, std::nullopt, Level::ok}, {0, Level::bad, Level::bad},
                            {3, Level::bad, Level::bad},   {4, Level::warn, Level::ok},
                            {7, Level::warn, Level::ok},   {8, std::nullopt, Level::ok}};
    QList<SubscriptionItem> subs;
    for (const Case& c : cases) {
        subs << item(u"s"_s + QString::number(c.days), c.days);
        const auto row = SubsModel::paymentRow(subs.last());
        EXPECT_EQ(row.highlight, c.highlight) << c.days;
        EXPECT_EQ(row.barLevel, c.bar) << c.days;
    }
    const auto row = SubsModel::paymentRow(item(u"VPS"_s, 3, false));
    EXPECT_EQ(row.day, u"5"_s);
    EXPECT_EQ(row.month, QLocale().monthName(3, QLocale::ShortFormat));
    EXPECT_EQ(row.kind, u"разовый срок"_s);

    // Stored order: coming rows first, then passed ones.
    std::stable_sort(subs.begin(), subs.end(), [](const auto& a, const auto& b) {
        // Gives 0, 3, 4, 7, 8, -1: the passed payment moves to the end and the stable sort leaves
        // the others as they were.
        return (a.daysLeft < 0) < (b.daysLeft < 0);
    });
    const auto tiles = SubsModel::tiles(subs, {});
    ASSERT_EQ(tiles.size(), 4);
    // Six items of 100 ₽, the passed one included: it still counts as a monthly cost.
    EXPECT_EQ(tiles[0].value, u"600 ₽"_s);
    EXPECT_EQ(tiles[0].sub, u"6 ежемесячных"_s);
    EXPECT_EQ(tiles[1].value, u"сегодня"_s);
    EXPECT_EQ(tiles[1].sub, u"s0 · 100 ₽"_s);
    EXPECT_EQ(tiles[1].level, Level::bad);
    // Counts the payments due within 7 days: 0, 3, 4 and 7. The passed -1 and the later 8 stay
    // out.
    EXPECT_EQ(tiles[2].value, u"4"_s);
    EXPECT_EQ(tiles[2].sub, u"оплаты"_s);
    EXPECT_EQ(tiles[2].level, Level::warn);
    EXPECT_EQ(tiles[3].value, u"—"_s);
}

TEST_F(SubsTexts, NextPaymentLevelAndEmptyPage)
{
    // The tile is stricter about bad than a payment row: 2 and 3 days are warn here but bad in the
    // row.
    const QList<std::pair<qint64, Level>> next{
        {0, Level::bad}, {1, Level::bad}, {2, Level::warn}, {3, Level::warn}, {4, Level::ok}};
    for (const auto& [days, level] : next)
        EXPECT_EQ(SubsModel::tiles({item(u"a"_s, days)}, {})[1].level, level) << days;

    const auto empty = SubsModel::tiles({}, {});
    EXPECT_EQ(empty[0].value, u"—"_s);
    EXPECT_EQ(empty[0].sub, u"0 ежемесячных"_s);
    EXPECT_EQ(empty[1].value, u"—"_s);
    EXPECT_EQ(empty[1].sub, QString());
    EXPECT_EQ(empty[1].level, Level::ok);
    EXPECT_EQ(empty[2].value, u"0"_s);
    EXPECT_EQ(empty[2].sub, u"оплат"_s);

    // An amount with no number in it adds nothing to the total, so the value stays a dash, yet the
    // item is still counted as monthly.
    const auto unreadable = SubsModel::tiles({item(u"a"_s, 5, true, u"бесплатно"_s)}, {});
    EXPECT_EQ(unreadable[0].value, u"—"_s);
    EXPECT_EQ(unreadable[0].sub, u"1 ежемесячных"_s);

    // The fullest quota wins: 999 of 1000 is 99.9 %, cut down to 99% so that it does not read as
    // used up. The entry with a limit of 0 must not take part, since it has no share to compute.
    const QList<APIQuota> quotas{{u"a"_s, 42, 100, u"$"_s, {}}, {u"b"_s, 999, 1000, u"req"_s, {}},
                                 {u"c"_s, 5, 0, u"req"_s, {}}};
    EXPECT_EQ(SubsModel::tiles({}, quotas)[3].value, u"99%"_s);
}

TEST_F(SubsTexts, AILimitLines)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    AILimit limit{u"Claude"_s, u"Max"_s, {}, u"логи"_s, now.addSecs(-3600)};
    EXPECT_EQ(AILimitsText::sourceLine(limit, now), u"логи"_s);
    // One second past the hour is enough to add the time of the reading; at exactly 3600 seconds
    // the source stands alone.
    limit.asOf = now.addSecs(-3601);
    EXPECT_TRUE(AILimitsText::sourceLine(limit, now).startsWith(u"логи · на "_s));
    limit.asOf.reset();
    EXPECT_EQ(AILimitsText::sourceLine(limit, now), u"логи"_s);

    const auto in = [&](qint64 s) { return std::optional(now.addSecs(s)); };
    struct Case {
        LimitWindow window;
        QString text;
    };
    // The share is rounded, so 0.125 gives 13%. The trailing flag marks the share as a lower bound
    // with "≥", which is dropped at 100% and when there is no share. A note replaces "нет данных",
    // while a reset time is appended to it.
    const QList<Case> cases{
        {{u"5 ч"_s, 0.125, {}, {}, false}, u"13%"_s},
        {{u"5 ч"_s, 1.0, {}, {}, true}, u"100%"_s},
        {{u"5 ч"_s, 0.5, {}, {}, true}, u"≥50%"_s},
        {{u"5 ч"_s, 0.3, in(2 * 3600 + 300), {}, false}, u"30% · через 2 ч 5 мин"_s},
        {{u"5 ч"_s, 1.0, {}, u"лимит исчерпан"_s, false}, u"100% · лимит исчерпан"_s},
        {{u"5 ч"_s, {}, {}, {}, false}, u"нет данных"_s},
        {{u"5 ч"_s, {}, {}, u"только заметка"_s, false}, u"только заметка"_s},
        {{u"5 ч"_s, {}, in(600), {}, true}, u"нет данных · через 10 мин"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AILimitsText::windowLine(c.window, now), c.text) << c.text.toStdString();

    // The noun follows Russian plural rules: 21 takes the form of 1, but 11 takes the form of 5.
    const QList<std::pair<qsizetype, QString>> counts{
        {0, u"0 подписок"_s}, {1, u"1 подписка"_s}, {3, u"3 подписки"_s},
        {5, u"5 подписок"_s}, {11, u"11 подписок"_s}, {21, u"21 подписка"_s}};
    for (const auto& [n, text] : counts)
        EXPECT_EQ(AILimitsText::count(n), text);
}

TEST_F(SubsTexts, QuotaTexts)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    EXPECT_EQ(QuotasText::meterText({u"a"_s, 12.5, 50, u"$"_s, {}}, now), u"$12,50 из $50"_s);
    EXPECT_EQ(QuotasText::meterText({u"b"_s, 90, 100, u"req"_s, {}}, now), u"90 req из 100 req"_s);
    // The reset lies a minute in the past, and the remaining time stops at 0 instead of going
    // negative.
    EXPECT_EQ(QuotasText::meterText({u"c"_s, 12000, 50000, u"tok"_s, now.addSecs(-60)}, now),
              u"12000 tok из 50000 tok · сброс через 0 мин"_s);
}

TEST_F(SubsTexts, AccountTexts)
{
    using namespace AntigravityAccounts;
    Entry entry;
    entry.account.email = u"a@b.c"_s;
    // An entry with nothing but an email has no details; the email is not repeated there.
    EXPECT_EQ(AccountsText::details(entry), QString());
    entry.account.name = QString();
    entry.account.disabled = true;
    entry.classicActive = true;
    entry.quota = Quota{{{u"m1"_s, {}, {}, u""_s}, {u"m2"_s, u"Gemini"_s, 42, u"через 3 ч"_s}},
                        {}, u"PRO"_s, true};
    // The parts come in a fixed order, whichever of them are set: plan, active client, disabled,
    // quota state.
    EXPECT_EQ(AccountsText::details(entry),
              u"PRO · Активен в Antigravity · Отключён · Квота недоступна"_s);
    // A model without a title is shown by its key, and one without a figure gets a dash.
    const QList<AccountsText::ModelLine> models{{u"m1"_s, u"—"_s, QString()},
                                                {u"Gemini"_s, u"42%"_s, u"Сброс: через 3 ч"_s}};
    EXPECT_EQ(AccountsText::models(*entry.quota), models);
    EXPECT_EQ(AccountsText::afterLoad(true, 0), u"В Antigravity Tools нет аккаунтов."_s);
    EXPECT_EQ(AccountsText::afterLoad(true, 2), QString());
    // The count is ignored when the reading failed, so two accounts do not hide the error.
    EXPECT_EQ(AccountsText::afterLoad(false, 2), u"Не удалось прочитать список Antigravity Tools."_s);
    EXPECT_EQ(AccountsText::afterSwitch(true, Client::ide),
              u"Antigravity Tools подтвердил переключение · Antigravity IDE"_s);
    EXPECT_EQ(AccountsText::afterSwitch(false, Client::ide),
              u"Antigravity Tools не подтвердил переключение."_s);
}
