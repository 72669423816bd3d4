/*
 * Keeps a thinned history of free-space readings and turns it into an estimate of the days until
 * the disk is full. add() appends at the end, and daysLeft() relies on that oldest-first order to
 * pick its reference sample. toJson() and fromJson() carry the list in the same order, so the
 * order survives a round trip.
 */
#include "DiskForecast.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

constexpr double minSpacing = 3600;
constexpr double keptAge = 8 * 86400;
constexpr double youngest = 43200;
constexpr double oldest = 3 * 86400;
constexpr double slowestRate = 0.2 * 1024 * 1024 * 1024; // bytes a day

double seconds(const QDateTime& at)
{
    return double(at.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

void DiskForecast::add(quint64 free, const QDateTime& now)
{
    const double t = seconds(now);
    // Also refuses a clock that went back, until it passes the newest sample by an hour.
    if (!samples.isEmpty() && t - samples.last().t < minSpacing)
        return;
    samples.append({t, double(free)});
    samples.removeIf([t](const Sample& s) { return t - s.t > keptAge; });
}

std::optional<double> DiskForecast::daysLeft(quint64 free, const QDateTime& now) const
{
    const double t = seconds(now);
    // The first sample in the age window is the oldest one there, and it alone decides. With 100
    // GiB two days ago and 90 GiB now the rate is 5 GiB a day, so 18 days are left. A disk that
    // gained space gives a negative rate and no forecast.
    for (const Sample& s : samples) {
        const double age = t - s.t;
        if (age < youngest || age > oldest)
            continue;
        const double rate = (s.free - double(free)) / (age / 86400);
        if (rate > slowestRate)
            return double(free) / rate;
        return std::nullopt;
    }
    return std::nullopt;
}

QJsonObject DiskForecast::toJson() const
{
    QJsonArray list;
    for (const Sample& s : samples)
        list.append(QJsonObject{{u"t"_s, s.t}, {u"free"_s, s.free}});
    return {{u"samples"_s, list}};
}

std::optional<DiskForecast> DiskForecast::fromJson(const QJsonObject& json)
{
    const QJsonValue list = json.value(u"samples"_s);
    if (!list.isArray())
        return std::nullopt;
    DiskForecast forecast;
    for (const QJsonValue& element : list.toArray()) {
        const QJsonObject sample = element.toObject();
        const QJsonValue t = sample.value(u"t"_s);
        const QJsonValue free = sample.value(u"free"_s);
        // An element that is not an object reads as an empty one and fails here too.
        if (!t.isDouble() || !free.isDouble())
            return std::nullopt;
        forecast.samples.append({t.toDouble(), free.toDouble()});
    }
    return forecast;
}
