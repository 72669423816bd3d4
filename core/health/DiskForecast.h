#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>

#include <optional>

// About one sample an hour of the VPS's free disk space over eight days, and the days until
// the disk is full at the rate seen since the sample between half a day and three days old.
class DiskForecast {
public:
    struct Sample {
        double t = 0; // seconds since 1970 UTC
        double free = 0;

        bool operator==(const Sample&) const = default;
    };

    QList<Sample> samples; // oldest first

    // Appends unless the newest sample is less than an hour old, then drops samples more than
    // eight days older than the new one.
    void add(quint64 free, const QDateTime& now);
    // Absent without a sample 12 h to 3 days old, or when less than 0.2 GiB a day goes.
    std::optional<double> daysLeft(quint64 free, const QDateTime& now) const;

    QJsonObject toJson() const;
    // Absent when "samples" or any "t" or "free" is missing or not a number.
    static std::optional<DiskForecast> fromJson(const QJsonObject& json);
};
