#include "health/DiskForecast.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr double t0 = 1'700'000'000;
constexpr quint64 GiB = quint64(1) << 30;

QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
}

QList<double> times(const DiskForecast& f)
{
    QList<double> result;
    for (const DiskForecast::Sample& s : f.samples)
        result.append(s.t - t0);
    return result;
}

} // namespace

TEST(DiskForecast, AddKeepsHourlySpacing)
{
    DiskForecast f;
    f.add(100, at(t0));
    f.add(101, at(t0 + 3599));
    EXPECT_EQ(times(f), (QList<double>{0}));
    f.add(102, at(t0 + 3600));
    EXPECT_EQ(f.samples, (QList<DiskForecast::Sample>{{t0, 100}, {t0 + 3600, 102}}));
    // A clock that went back adds nothing until it is an hour past the newest sample.
    f.add(103, at(t0 - 86400));
    f.add(104, at(t0 + 7199));
    EXPECT_EQ(times(f), (QList<double>{0, 3600}));
}

TEST(DiskForecast, AddDropsSamplesOlderThanEightDays)
{
    DiskForecast f;
    f.add(1, at(t0));
    f.add(2, at(t0 + 1));
    f.add(3, at(t0 + 691200)); // exactly eight days: stays
    EXPECT_EQ(times(f), (QList<double>{0, 691200}));
    f.add(4, at(t0 + 691201 + 3600)); // the first sample is now a second and an hour too old
    EXPECT_EQ(times(f), (QList<double>{691200, 694801}));

    DiskForecast full;
    for (int hour = 0; hour < 24 * 30; ++hour)
        full.add(GiB, at(t0 + 3600.0 * hour));
    EXPECT_EQ(full.samples.size(), 193);
}

TEST(DiskForecast, DaysLeftFromTheOldestSampleInTheWindow)
{
    const QDateTime now = at(t0 + 5 * 86400);
    auto forecast = [&](std::initializer_list<DiskForecast::Sample> samples, quint64 free) {
        DiskForecast f;
        f.samples = samples;
        return f.daysLeft(free, now);
    };
    const double n = t0 + 5 * 86400;

    // 2 GiB a day with 98 GiB left.
    EXPECT_DOUBLE_EQ(*forecast({{n - 86400, 100.0 * GiB}}, 98 * GiB), 49.0);
    // Both window ends qualify; the oldest qualifying sample wins over a younger one.
    EXPECT_DOUBLE_EQ(*forecast({{n - 43200, 99.0 * GiB}}, 98 * GiB), 49.0);
    EXPECT_DOUBLE_EQ(*forecast({{n - 259200, 104.0 * GiB}, {n - 86400, 200.0 * GiB}}, 98 * GiB),
                     49.0);
    // Samples outside the window are passed over.
    EXPECT_DOUBLE_EQ(
        *forecast({{n - 259201, 500.0 * GiB}, {n - 86400, 100.0 * GiB}, {n - 43199, 1}}, 98 * GiB),
        49.0);

    EXPECT_FALSE(forecast({}, GiB));
    EXPECT_FALSE(forecast({{n - 43199, 100.0 * GiB}}, GiB));
    EXPECT_FALSE(forecast({{n - 259201, 100.0 * GiB}}, GiB));
    // Growing, steady, and exactly 0.2 GiB a day: no forecast; a little faster gives one.
    EXPECT_FALSE(forecast({{n - 86400, 10.0 * GiB}}, 11 * GiB));
    EXPECT_FALSE(forecast({{n - 86400, 10.0 * GiB}}, 10 * GiB));
    EXPECT_FALSE(forecast({{n - 86400, 10.0 * GiB + 214748364.8}}, 10 * GiB));
    EXPECT_DOUBLE_EQ(*forecast({{n - 86400, 10.0 * GiB + 214748365}}, 10 * GiB),
                     10.0 * GiB / 214748365);
}

TEST(DiskForecast, JsonRoundTripAndStrictReading)
{
    DiskForecast f;
    f.add(123456789012, at(t0 + 0.25));
    f.add(5, at(t0 + 4000));
    const QByteArray json = QJsonDocument(f.toJson()).toJson(QJsonDocument::Compact);
    const auto back = DiskForecast::fromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->samples, f.samples);

    const auto read = [](const char* text) {
        return DiskForecast::fromJson(QJsonDocument::fromJson(text).object());
    };
    ASSERT_TRUE(read(R"({"samples":[],"other":1})"));
    EXPECT_TRUE(read(R"({"samples":[]})")->samples.isEmpty());
    for (const char* bad :
         {"{}", R"({"samples":{}})", R"({"samples":[{"t":1}]})", R"({"samples":[{"free":1}]})",
          R"({"samples":[{"t":1,"free":"2"}]})", R"({"samples":[{"t":1,"free":2},3]})"})
        EXPECT_FALSE(read(bad)) << bad;
}
