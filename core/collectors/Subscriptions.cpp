#include "Subscriptions.h"

#include <QDate>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// ASCII digits only, between `least` and `most` of them.
std::optional<int> digits(QStringView text, qsizetype least, qsizetype most)
{
    if (text.size() < least || text.size() > most)
        return std::nullopt;
    int v = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// "yyyy-MM-dd" as a day of the local calendar; like the date readers people are used to, a
// month or day written with one digit ("2026-3-5") is read too.
std::optional<QDate> parseDay(const QString& text)
{
    const QList<QStringView> parts = QStringView(text).split(u'-');
    if (parts.size() != 3)
        return std::nullopt;
    const auto year = digits(parts[0], 4, 4), month = digits(parts[1], 1, 2),
               day = digits(parts[2], 1, 2);
    if (!year || !month || !day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// The payment day of a month: `day` moved back to the month's last day where it is shorter.
QDate due(QDate month, qint64 day)
{
    const int last = month.daysInMonth();
    return QDate(month.year(), month.month(), int(std::min<qint64>(day, last)));
}

struct Period {
    QDate start;
    QDate next;
};

std::optional<Period> monthly(qint64 day, QDate today)
{
    // Below 1 there is no sensible day of the month; such an entry is left out.
    if (day < 1)
        return std::nullopt;
    QDate next = due(today, day);
    if (next < today)
        next = due(next.addMonths(1), day);
    const QDate start = due(next.addMonths(-1), day);
    if (!next.isValid() || !start.isValid())
        return std::nullopt;
    return Period{start, next};
}

std::optional<Period> dated(const QString& date, const std::optional<QString>& since)
{
    const auto next = parseDay(date);
    if (!next)
        return std::nullopt;
    QDate start = since ? parseDay(*since).value_or(QDate()) : QDate();
    if (!start.isValid() || start >= *next)
        start = next->addYears(-1);
    if (!start.isValid())
        return std::nullopt;
    return Period{start, *next};
}

} // namespace

namespace Subscriptions {

QList<SubscriptionItem> items(const QList<AppConfig::Subscription>& subscriptions,
                              const QDateTime& today)
{
    const QDate todayDate = today.toLocalTime().date();
    QList<SubscriptionItem> rows;
    for (const AppConfig::Subscription& s : subscriptions) {
        std::optional<Period> period;
        if (s.day)
            period = monthly(*s.day, todayDate);
        else if (s.date)
            period = dated(*s.date, s.since);
        if (!period)
            continue;
        const double length = double(std::max<qint64>(period->start.daysTo(period->next), 1));
        const qint64 daysLeft = todayDate.daysTo(period->next);
        rows.append({
            .name = s.name,
            .amount = s.amount.value_or(QString()),
            .pay = s.pay.value_or(QString()),
            .next = period->next.startOfDay(),
            .daysLeft = daysLeft,
            .progress = std::clamp(1.0 - double(daysLeft) / length, 0.0, 1.0),
            .monthly = bool(s.day),
        });
    }
    std::ranges::stable_sort(rows, {}, [](const SubscriptionItem& row) {
        return std::pair(row.daysLeft < 0, row.daysLeft);
    });
    return rows;
}

} // namespace Subscriptions
