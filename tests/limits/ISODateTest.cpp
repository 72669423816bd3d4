/*
 * Pins down which texts parseISODate accepts as a moment, and that the result is always in UTC. A
 * table pairs each text with the expected milliseconds or with nothing, and a second test feeds in
 * JSON values that are not text.
 */
#include "limits/ISODate.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ParseISODate, AcceptsOnlyInternetDateTimes)
{
    const auto ms = [](const char* utc) {
        return QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODateWithMs)
            .toMSecsSinceEpoch();
    };
    // Offsets are taken off to reach UTC: 12:30:45.5-01:30 becomes 14:00:45.500. Nine fraction
    // digits come out as .123. Refused are a missing zone, an offset without its colon, a dot with
    // no digits, hour 24, stray spaces and 29 February outside a leap year.
    const struct {
        const char* text;
        std::optional<qint64> want; // ms since 1970
    } cases[] = {
        {"2025-05-01T12:30:45Z", ms("2025-05-01T12:30:45.000Z")},
        {"2025-05-01T12:30:45.123+03:00", ms("2025-05-01T09:30:45.123Z")},
        {"2025-05-01T12:30:45.5-01:30", ms("2025-05-01T14:00:45.500Z")},
        {"2025-05-01T12:30:45.123456789Z", ms("2025-05-01T12:30:45.123Z")},
        {"2024-02-29T23:59:59+00:00", ms("2024-02-29T23:59:59.000Z")},
        {"2025-05-01", std::nullopt},
        {"2025-05-01T12:30:45", std::nullopt},
        {"2025-05-01 12:30:45Z", std::nullopt},
        {"2025-05-01t12:30:45Z", std::nullopt},
        {"2025-05-01T12:30Z", std::nullopt},
        {"2025-05-01T12:30:45.Z", std::nullopt},
        {"2025-05-01T12:30:45+0300", std::nullopt},
        {"2025-05-01T12:30:45+03", std::nullopt},
        {"2025-02-29T12:30:45Z", std::nullopt},
        {"2025-13-01T12:30:45Z", std::nullopt},
        {"2025-05-01T24:00:00Z", std::nullopt},
        {"2025-05-01T12:30:45Z ", std::nullopt},
        {" 2025-05-01T12:30:45Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parseISODate(QJsonValue(QString::fromLatin1(c.text)));
        // Must stop on a mismatch, because the expected value is dereferenced below whenever there
        // is a result.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->toMSecsSinceEpoch(), *c.want) << c.text;
            EXPECT_EQ(got->timeSpec(), Qt::UTC);
        }
    }
}

TEST(ParseISODate, NothingForValuesThatAreNotText)
{
    // The number is 2025-05-01T12:30:45Z in seconds, a plausible time that is still refused.
    // Undefined is what a missing key yields.
    for (const QJsonValue& v :
         {QJsonValue(), QJsonValue(1746102645), QJsonValue(true),
          QJsonValue(QJsonArray{u"2025-05-01T12:30:45Z"_s}), QJsonValue(QJsonValue::Undefined)})
        EXPECT_FALSE(parseISODate(v).has_value());
}
