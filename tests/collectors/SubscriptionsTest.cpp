/*
 * Checks how Subscriptions::items turns configured payments into dated rows: the next payment day,
 * the days left, the share of the period already gone, and the order of the rows. Each test first
 * creates a BerlinTime, because the dates are local ones and the cases cross both clock changes;
 * its destructor puts the old zone back. The small helpers build entries that carry either a day
 * of the month or a date text, and the moment taken as today is always passed in, never read from
 * the clock.
 */
#include "collectors/Subscriptions.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Runs a test in a zone with daylight saving, whatever the machine's zone is.
class BerlinTime {
public:
    // The flag is kept beside the value so that the destructor can tell a TZ that was unset from
    // one that was set but empty.
    BerlinTime() : hadPrevious(qEnvironmentVariableIsSet("TZ")), previous(qgetenv("TZ"))
    {
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the changed variable; it has to follow the change, here and
        // in the destructor.
        tzset();
    }
    ~BerlinTime()
    {
        if (hadPrevious)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    // A copy would restore the environment a second time, possibly while another test's zone is in
    // force.
    BerlinTime(const BerlinTime&) = delete;
    BerlinTime& operator=(const BerlinTime&) = delete;

private:
    bool hadPrevious;
    QByteArray previous;
};

// The day is passed on unchecked, so the cases can ask for 0, -3 or 40.
AppConfig::Subscription monthlyOn(qint64 day)
{
    return {.name = u"m"_s, .day = day};
}

// The date stays text, so malformed ones reach the code under test.
AppConfig::Subscription datedOn(const QString& date, std::optional<QString> since = {})
{
    return {.name = u"d"_s, .date = date, .since = since};
}

QDate day(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

TEST(Subscriptions, CalendarInCivilDays)
{
    // Must come before the first local QDateTime, and lives until the test ends.
    BerlinTime zone;
    // The zone really changes: summer time is two hours ahead of UTC.
    ASSERT_EQ(QDateTime(day("2026-07-01"), QTime(12, 0)).offsetFromUtc(), 7200);

    struct Case {
        const char* what;
        AppConfig::Subscription subscription;
        const char* today;
        const char* next;
        qint64 daysLeft;
        double progress;
        bool monthly;
    };
    // Progress is one minus the days left over the length of the period. A monthly day past the
    // end of a month means its last day: on 15 February 2028 the 31st falls on the 29th, the
    // previous payment was 31 January, so 14 of 29 days are left. A fixed date counts from since,
    // or from a year earlier when since is missing, unreadable or not before the date; for 29
    // February 2028 that year has 366 days. Progress stays within 0 and 1, while the days left of
    // a passed date go negative.
    const QList<Case> cases = {
        {"31st in a leap February", monthlyOn(31), "2028-02-15", "2028-02-29", 14, 1 - 14.0 / 29,
         true},
        {"31st in a common February", monthlyOn(31), "2026-02-15", "2026-02-28", 13, 1 - 13.0 / 28,
         true},
        {"31st on 30 April is today", monthlyOn(31), "2026-04-30", "2026-04-30", 0, 1, true},
        {"29th after a common February", monthlyOn(29), "2026-03-01", "2026-03-29", 28,
         1 - 28.0 / 29, true},
        {"30th from a leap February", monthlyOn(30), "2028-03-01", "2028-03-30", 29, 1 - 29.0 / 30,
         true},
        {"5th already passed", monthlyOn(5), "2026-01-06", "2026-02-05", 30, 1 - 30.0 / 31, true},
        {"15th across the new year", monthlyOn(15), "2026-12-20", "2027-01-15", 26, 1 - 26.0 / 31,
         true},
        {"40th is the last day", monthlyOn(40), "2026-04-10", "2026-04-30", 20, 1 - 20.0 / 30,
         true},
        {"across spring forward", monthlyOn(1), "2026-03-20", "2026-04-01", 12, 1 - 12.0 / 31,
         true},
        {"across fall back", monthlyOn(1), "2026-10-20", "2026-11-01", 12, 1 - 12.0 / 31, true},
        {"on the spring-forward day", monthlyOn(29), "2026-03-29", "2026-03-29", 0, 1, true},
        {"day wins over date",
         {.name = u"b"_s, .day = 10, .date = u"2026-01-01"_s},
         "2026-10-25",
         "2026-11-10",
         16,
         1 - 16.0 / 31,
         true},
        {"fixed date today", datedOn(u"2026-10-25"_s), "2026-10-25", "2026-10-25", 0, 1, false},
        {"one-digit month and day", datedOn(u"2026-3-5"_s, u"2026-3-1"_s), "2026-03-03",
         "2026-03-05", 2, 0.5, false},
        {"fixed date passed", datedOn(u"2026-03-21"_s), "2026-03-31", "2026-03-21", -10, 1, false},
        {"fixed date with since", datedOn(u"2026-03-31"_s, u"2026-03-25"_s), "2026-03-28",
         "2026-03-31", 3, 0.5, false},
        {"since in the future", datedOn(u"2026-10-20"_s, u"2026-10-10"_s), "2026-10-01",
         "2026-10-20", 19, 0, false},
        {"since after date", datedOn(u"2026-11-01"_s, u"2026-12-01"_s), "2026-10-01", "2026-11-01",
         31, 1 - 31.0 / 365, false},
        {"since equal to date", datedOn(u"2026-11-01"_s, u"2026-11-01"_s), "2026-10-01",
         "2026-11-01", 31, 1 - 31.0 / 365, false},
        {"since unreadable", datedOn(u"2026-11-01"_s, u"soon"_s), "2026-10-01", "2026-11-01", 31,
         1 - 31.0 / 365, false},
        {"leap day a year back", datedOn(u"2028-02-29"_s), "2028-02-01", "2028-02-29", 28,
         1 - 28.0 / 366, false},
    };
    for (const Case& c : cases) {
        // The first and last second of a day must give the same row. From 20 March 23:59:59 to 1
        // April fewer than eleven times 24 hours pass, because an hour is skipped on the 29th, yet
        // 12 days are expected.
        for (const QTime time : {QTime(0, 0), QTime(23, 59, 59)}) {
            SCOPED_TRACE(std::string(c.what) + " at " + time.toString().toStdString());
            const QDateTime today(day(c.today), time);
            const QList<SubscriptionItem> rows = Subscriptions::items({c.subscription}, today);
            ASSERT_EQ(rows.size(), 1);
            const SubscriptionItem& row = rows.first();
            // The payment falls on local midnight of its day, even when today is already later
            // than that.
            EXPECT_EQ(row.next, QDateTime(day(c.next), QTime(0, 0)));
            EXPECT_EQ(row.daysLeft, c.daysLeft);
            EXPECT_DOUBLE_EQ(row.progress, c.progress);
            EXPECT_EQ(row.monthly, c.monthly);
        }
    }
}

TEST(Subscriptions, UndatableEntriesAreLeftOut)
{
    BerlinTime zone;
    const QDateTime today(day("2026-06-01"), QTime(12, 0));
    // A one-digit month is accepted in the calendar cases, but three digits, a sign, a trailing
    // space, a two-digit year, an empty part or a fourth part are not. Nor is a day that does not
    // exist, such as 30 February. A since alone gives no date, and a day of the month below 1
    // gives none either.
    const QList<AppConfig::Subscription> undatable = {
        {.name = u"nothing"_s},
        {.name = u"since only"_s, .since = u"2026-01-01"_s},
        datedOn(u""_s),
        datedOn(u"июнь"_s),
        datedOn(u"2026-02-30"_s),
        datedOn(u"2026-06-01 "_s),
        datedOn(u"2026-006-01"_s),
        datedOn(u"2026-06-"_s),
        datedOn(u"26-06-01"_s),
        datedOn(u"2026-+6-01"_s),
        datedOn(u"2026-06-01-01"_s),
        monthlyOn(0),
        monthlyOn(-3),
    };
    // Each entry is passed alone, so a failure names the one that produced a row.
    for (const AppConfig::Subscription& s : undatable)
        EXPECT_TRUE(Subscriptions::items({s}, today).isEmpty())
            << s.name.toStdString() << " " << s.date.value_or(QString()).toStdString();
    EXPECT_TRUE(Subscriptions::items({}, today).isEmpty());
}

TEST(Subscriptions, ComingPaymentsFirstThenLongestPast)
{
    BerlinTime zone;
    // Deliberately out of order, with two entries on the same day, two already past and one
    // without any date.
    const QList<AppConfig::Subscription> config = {
        {.name = u"yesterday"_s, .date = u"2026-10-24"_s},
        {.name = u"month ago"_s, .date = u"2026-09-25"_s},
        {.name = u"domain"_s, .date = u"2027-01-10"_s, .amount = u"900 ₽"_s, .pay = u"карта"_s},
        {.name = u"vps"_s, .day = 30, .amount = u"5 €"_s},
        {.name = u"also 30th"_s, .day = 30},
        {.name = u"today"_s, .day = 25},
        {.name = u"skipped"_s},
    };
    const QList<SubscriptionItem> rows =
        Subscriptions::items(config, QDateTime(day("2026-10-25"), QTime(8, 0)));
    QStringList names;
    QList<qint64> days;
    for (const SubscriptionItem& row : rows) {
        names.append(row.id());
        days.append(row.daysLeft);
    }
    // Payments due today or later come first, nearest first, and the two on the 30th keep their
    // configured order. Past ones follow with the most overdue at the top, so -30 stands before
    // -1. The entry without a date has no row.
    EXPECT_EQ(names, (QStringList{u"today"_s, u"vps"_s, u"also 30th"_s, u"domain"_s, u"month ago"_s,
                                  u"yesterday"_s}));
    // The domain is 77 days away: 6 left in October, 30 in November, 31 in December and 10 in
    // January.
    EXPECT_EQ(days, (QList<qint64>{0, 5, 5, 77, -30, -1}));
    EXPECT_EQ(rows[1].amount, u"5 €"_s);
    // An entry without pay shows empty text.
    EXPECT_EQ(rows[1].pay, u""_s);
    EXPECT_EQ(rows[3].amount, u"900 ₽"_s);
    EXPECT_EQ(rows[3].pay, u"карта"_s);
}
