/*
 * Turns subscriptions and API quotas into the texts and levels of the Subs tab, without any
 * widgets. tiles() sums up the lists: its monthly figure goes through monthlyTotalsText,
 * currencyAmountText and groupThousands in turn. paymentRow() describes a single item, and
 * highlight() decides its emphasis and, through that, the level of its bar.
 */
#include "SubsTexts.h"

#include "Amounts.h"
#include "collectors/Money.h"
#include "common/Formatters.h"
#include "common/Text.h"

#include <QLocale>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

QString groupThousands(const QString& text)
{
    // Counted in user-perceived characters: a gap never splits a surrogate pair, an emoji
    // sequence or a letter from its accents.
    QList<qsizetype> starts;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // Position 0 is taken by hand; toNextBoundary gives the later ones, and its -1 or the end of
    // the text stops the loop.
    for (qsizetype at = 0; at >= 0 && at < text.size(); at = graphemes.toNextBoundary())
        starts.append(at);
    const qsizetype n = starts.size();
    if (n <= 3)
        return text;
    QString out;
    out.reserve(text.size() + n / 3);
    for (qsizetype i = 0; i < n; ++i) {
        // Counts from the end: with 7 characters, gaps go before i = 1 (6 left) and i = 4 (3
        // left). The test for i > 0 keeps 6 characters from starting with a gap.
        if (i > 0 && (n - i) % 3 == 0)
            out += QChar(0x2009);
        const qsizetype end = i + 1 < n ? starts[i + 1] : text.size();
        out += QStringView(text).sliced(starts[i], end - starts[i]);
    }
    return out;
}

QString currencyAmountText(const QString& symbol, const QMap<QString, double>& totals)
{
    QString number = amountText(totals.value(symbol));
    if (number.size() > 3 && !number.contains(u','))
        number = groupThousands(number);
    if (symbol == u"₽" || symbol == u"₸")
        return number + u' ' + symbol;
    return symbol + number;
}

QString monthlyTotalsText(const QMap<QString, double>& totals)
{
    static const QStringList order{u"₽"_s, u"$"_s, u"€"_s, u"£"_s, u"₸"_s};
    QStringList symbols = totals.keys();
    // keys() come sorted and the sort is stable, so symbols outside the order all get place 5 and
    // keep their key order: $, CHF, ₽ becomes ₽, $, CHF.
    std::stable_sort(symbols.begin(), symbols.end(), [](const QString& a, const QString& b) {
        const auto place = [](const QString& s) {
            const qsizetype at = order.indexOf(s);
            return at < 0 ? order.size() : at;
        };
        return place(a) < place(b);
    });
    QStringList parts;
    for (const QString& symbol : symbols)
        parts << currencyAmountText(symbol, totals);
    return parts.join(u" + "_s);
}

namespace SubsModel {

namespace {

// Milder than highlight(): with 2 days left the tile warns while the payment's row is already bad.
Level nextPaymentLevel(qint64 days)
{
    if (days <= 1)
        return Level::bad;
    return days <= 3 ? Level::warn : Level::ok;
}

} // namespace

std::optional<Level> highlight(qint64 daysLeft)
{
    if (daysLeft < 0 || daysLeft > 7)
        return std::nullopt;
    return daysLeft <= 3 ? Level::bad : Level::warn;
}

QList<Tile> tiles(const QList<SubscriptionItem>& subs, const QList<APIQuota>& quotas)
{
    QList<Tile> out;

    const QMap<QString, double> totals = Money::monthlyTotals(subs);
    const auto monthly = std::count_if(subs.begin(), subs.end(),
                                       [](const SubscriptionItem& s) { return s.monthly; });
    out.append({u"В месяц"_s, totals.isEmpty() ? u"—"_s : monthlyTotalsText(totals),
                QString::number(monthly) + u" ежемесячных"_s, Level::ok, u"creditcard"_s});

    // Takes the first item not yet past in list order, so this is the nearest payment only when
    // subs comes sorted by date.
    const auto next = std::find_if(subs.begin(), subs.end(),
                                   [](const SubscriptionItem& s) { return s.daysLeft >= 0; });
    if (next == subs.end()) {
        out.append({u"Ближайший платёж"_s, u"—"_s, QString(), Level::ok, u"calendar"_s});
    } else {
        out.append({u"Ближайший платёж"_s, dueText(next->daysLeft),
                    Text::dotJoined({next->name, next->amount}),
                    nextPaymentLevel(next->daysLeft), u"calendar"_s});
    }

    // Both ends count, as in highlight(): due today and due in 7 days are in, overdue is out.
    const auto week = std::count_if(subs.begin(), subs.end(), [](const SubscriptionItem& s) {
        return s.daysLeft >= 0 && s.daysLeft <= 7;
    });
    out.append({u"За 7 дней"_s, QString::number(week),
                Text::plural(week, u"оплата"_s, u"оплаты"_s, u"оплат"_s),
                week > 0 ? Level::warn : Level::ok, u"bell"_s});

    QString busiest = u"—"_s;
    if (!quotas.isEmpty()) {
        double top = 0;
        for (const APIQuota& q : quotas)
            top = std::max(top, q.ratio());
        // The fraction is cut, not rounded: a ratio of 0.996 shows as 99%, so a nearly full quota
        // does not read as 100%.
        busiest = QString::number(qint64(top * 100)) + u'%';
    }
    out.append({u"Лимиты API"_s, busiest, u"самый занятый"_s, Level::ok, u"bolt"_s});
    return out;
}

PaymentRow paymentRow(const SubscriptionItem& item)
{
    PaymentRow row;
    row.id = item.name;
    const QDate date = item.next.date();
    row.day = QString::number(date.day());
    row.month = QLocale().monthName(date.month(), QLocale::ShortFormat);
    row.name = item.name;
    row.amount = item.amount;
    row.kind = Text::dotJoined({item.monthly ? u"ежемесячно"_s : u"разовый срок"_s, item.pay});
    row.due = dueText(item.daysLeft);
    row.highlight = highlight(item.daysLeft);
    row.progress = item.progress;
    // A passed payment has no highlight and compares unequal to bad, so its bar stays ok like that
    // of a warn row.
    row.barLevel = row.highlight == Level::bad ? Level::bad : Level::ok;
    return row;
}

} // namespace SubsModel
