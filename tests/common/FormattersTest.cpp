/*
 * Pins the Russian texts made from durations, byte counts, ages and day counts. Each test walks a
 * table of input and expected text, with most weight on the values just below and at a change of
 * unit. Time is cut down to whole units, never rounded up, so 59.9 seconds are still 0 minutes.
 */
#include "common/Formatters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

TEST(Formatters, Durations)
{
    // Negative and NaN input count as zero. From a day on the minutes are dropped: 86400 + 59
    // seconds give `1 дн 0 ч`.
    const QList<std::pair<double, QString>> duration = {
        {-5, u"0 мин"_s},      {NAN, u"0 мин"_s},      {59.9, u"0 мин"_s},         {60, u"1 мин"_s},
        {3599.9, u"59 мин"_s}, {3600, u"1 ч 0 мин"_s}, {86400 + 59, u"1 дн 0 ч"_s}};
    for (const auto& [s, text] : duration)
        EXPECT_EQ(durationText(s), text) << s;

    // Unlike durationText, the hours are shown even when they are 0. In the last row 7300 seconds
    // are 2 hours and 100 seconds, and the rest is dropped.
    const QList<std::pair<double, QString>> longDuration = {
        {0, u"0 ч 0 мин"_s},
        {59.9, u"0 ч 0 мин"_s},
        {3660, u"1 ч 1 мин"_s},
        {86399, u"23 ч 59 мин"_s},
        {86400, u"1 дн 0 ч"_s},
        {25 * 3600, u"1 дн 1 ч"_s},
        {400 * 86400.0 + 7300, u"400 дн 2 ч"_s}};
    for (const auto& [s, text] : longDuration)
        EXPECT_EQ(longDurationText(s), text) << s;

    // The age never reads below 1 minute, even for data stamped in the future (-30).
    const QList<std::pair<double, QString>> dataAge = {
        {0, u"данные 1 мин назад"_s},           {-30, u"данные 1 мин назад"_s},
        {59, u"данные 1 мин назад"_s},          {120, u"данные 2 мин назад"_s},
        {3599, u"данные 59 мин назад"_s},       {3600, u"данные 1 ч 0 мин назад"_s},
        {2 * 86400, u"данные 2 дн 0 ч назад"_s}};
    for (const auto& [s, text] : dataAge)
        EXPECT_EQ(dataAgeText(s), text) << s;
}

TEST(Formatters, Bytes)
{
    constexpr quint64 gib = 1ull << 30;
    // Megabytes are cut, so one byte short of a gigabyte is still 1023, while gigabytes are
    // rounded to one decimal. In the last row 2^64 / 2^30 = 2^34 = 17179869184, and the one
    // missing byte is lost in the rounding.
    const QList<std::pair<quint64, QString>> cases = {
        {0, u"0 МБ"_s},
        {(1 << 20) - 1, u"0 МБ"_s},
        {gib - 1, u"1023 МБ"_s},
        {gib, u"1,0 ГБ"_s},
        {gib + gib / 2, u"1,5 ГБ"_s},
        {gib / 20 * 21, u"1,0 ГБ"_s}, // 1.05 in binary is just below the tie
        {gib / 4 * 5, u"1,2 ГБ"_s},   // 1.25 exactly: the tie goes to even
        {512 * gib, u"512,0 ГБ"_s},
        {~0ull, u"17179869184,0 ГБ"_s}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(bytesText(bytes), text) << bytes;
}

TEST(Formatters, Ago)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    const QList<std::pair<qint64, QString>> cases = {
        {-30, u"0 мин назад"_s},   {0, u"0 мин назад"_s},         {59, u"0 мин назад"_s},
        {3599, u"59 мин назад"_s}, {3600, u"1 ч назад"_s},        {86399, u"23 ч назад"_s},
        {86400, u"1 дн назад"_s},  {40 * 86400, u"40 дн назад"_s}};
    // A negative age puts the moment after `now`; it reads as 0 minutes.
    for (const auto& [age, text] : cases)
        EXPECT_EQ(agoText(now.addSecs(-age), now), text) << age;
    // One millisecond short of an hour must not round up to `1 ч назад`.
    EXPECT_EQ(agoText(now.addMSecs(-3'599'999), now), u"59 мин назад"_s);
}

TEST(Formatters, Days)
{
    const QList<std::pair<qint64, QString>> expiry = {{-1, u"истёк 1 дн назад"_s},
                                                      {-30, u"истёк 30 дн назад"_s},
                                                      {0, u"истекает сегодня"_s},
                                                      {1, u"1 дн"_s},
                                                      {90, u"90 дн"_s}};
    for (const auto& [d, text] : expiry)
        EXPECT_EQ(expiryText(d), text) << d;

    // 1 has its own word, so the singular `день` first appears at 21. 11, 12 and 112 take `дней`
    // despite their last digit.
    const QList<std::pair<qint64, QString>> due = {
        {-1, u"срок прошёл"_s}, {0, u"сегодня"_s},  {1, u"завтра"_s},     {2, u"2 дня"_s},
        {4, u"4 дня"_s},        {5, u"5 дней"_s},   {11, u"11 дней"_s},   {12, u"12 дней"_s},
        {112, u"112 дней"_s},   {21, u"21 день"_s}, {101, u"101 день"_s}, {22, u"22 дня"_s},
        {100, u"100 дней"_s}};
    for (const auto& [d, text] : due)
        EXPECT_EQ(dueText(d), text) << d;
}
