/*
 * Parses a date-time strictly from left to right. One position moves through the text; digits()
 * and expect() advance it only on a match, and a mismatch in a required part ends the parse with
 * nothing. The ranges of date and time are checked once the syntax has passed, and the result is
 * computed as a count of milliseconds, without any time-zone lookup.
 */
#include "ISODate.h"

#include <QDate>
#include <QString>

namespace {

// Reads `count` decimal digits at `pos`, advancing it.
std::optional<int> digits(QStringView text, qsizetype& pos, int count)
{
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    pos += count;
    return value;
}

bool expect(QStringView text, qsizetype& pos, char16_t c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

std::optional<QDateTime> parseISODate(QStringView text)
{
    qsizetype pos = 0;
    const auto year = digits(text, pos, 4);
    if (!year || !expect(text, pos, u'-'))
        return std::nullopt;
    const auto month = digits(text, pos, 2);
    if (!month || !expect(text, pos, u'-'))
        return std::nullopt;
    const auto day = digits(text, pos, 2);
    if (!day || !expect(text, pos, u'T'))
        return std::nullopt;
    const auto hour = digits(text, pos, 2);
    if (!hour || !expect(text, pos, u':'))
        return std::nullopt;
    const auto minute = digits(text, pos, 2);
    if (!minute || !expect(text, pos, u':'))
        return std::nullopt;
    const auto second = digits(text, pos, 2);
    if (!second)
        return std::nullopt;

    int msec = 0;
    if (expect(text, pos, u'.')) {
        int count = 0;
        int scale = 100;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            // Digits weigh 100, 10, 1 and then 0, so .5 gives 500 and .123987 gives 123: cut off,
            // not rounded.
            msec += (text[pos].unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
            ++count;
        }
        if (count == 0)
            return std::nullopt;
    }

    int offsetSeconds = 0;
    if (!expect(text, pos, u'Z')) {
        if (pos >= text.size() || (text[pos] != u'+' && text[pos] != u'-'))
            return std::nullopt;
        const int sign = text[pos] == u'-' ? -1 : 1;
        ++pos;
        const auto oh = digits(text, pos, 2);
        if (!oh || !expect(text, pos, u':'))
            return std::nullopt;
        const auto om = digits(text, pos, 2);
        if (!om || *oh > 23 || *om > 59)
            return std::nullopt;
        // The offset says how far local time is ahead of UTC, so it is subtracted below:
        // 12:30:45+03:00 is 09:30:45 UTC.
        offsetSeconds = sign * (*oh * 3600 + *om * 60);
    }
    if (pos != text.size())
        return std::nullopt;

    // Refuses dates such as 30 February, for which the day count below would mean nothing, and
    // also second 60.
    if (!QDate::isValid(*year, *month, *day) || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const qint64 days = QDate(*year, *month, *day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    // Before 1970 this is negative and the milliseconds still add: 1969-12-31T23:59:59.5Z gives
    // -1000 + 500 = -500.
    const qint64 seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + msec, Qt::UTC);
}

std::optional<QDateTime> parseISODate(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // The view points into a temporary string that lives until the call returns; the result keeps
    // no reference to it.
    return parseISODate(QStringView(value.toString()));
}
