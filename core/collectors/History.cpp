/*
 * Keeps each series of values in a bounded ring and the whole book of series in one JSON file. A
 * sample goes from HistoryBook::add() to History::add(), which checks its distance from last() and
 * then appends or, once the ring is full, overwrites the slot at head. While the ring fills, head
 * stays 0; after that it marks the oldest point. points() undoes the rotation, and the other
 * readers go through it or last(), while fromJson() rebuilds each ring sorted with head at 0.
 */
#include "History.h"

#include "common/Files.h"
#include "config/ConfigStore.h"
#include "config/StorageGuard.h"
#include "platform/SystemLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

double seconds(const QDateTime& at)
{
    return double(at.toMSecsSinceEpoch()) / 1000.0;
}

// ceil(span / step) + 1, saturated: a NaN or huge ratio must not turn into an undefined cast.
qsizetype capacityOf(double span, double step)
{
    const double c = std::ceil(span / step) + 1;
    constexpr double ceiling = double(qsizetype(1) << 62);
    // A NaN fails the comparison and takes the ceiling. 86400 over 60 gives 1441, one point more
    // than there are steps.
    return c < ceiling ? qsizetype(c) : qsizetype(1) << 62;
}

} // namespace

// limit is computed from the two fields before it, so it must stay declared after them. A span of
// 30 with a step of 60 becomes a span of 60 and holds 2 points.
History::History(double span, double step)
    // Written so that a NaN falls back to the other side.
    : spanSeconds(span > step ? span : step), stepSeconds(step > 1 ? step : 1),
      limit(capacityOf(spanSeconds, stepSeconds))
{
    if (limit <= maxCapacity) // a larger ring grows only as samples come
        ring.reserve(limit);
}

bool History::add(double value, const QDateTime& at)
{
    // JSON has no NaN or infinity: Qt writes them as null, and fromJson() would then refuse the
    // whole book.
    if (!std::isfinite(value))
        return false;
    const double t = seconds(at);
    if (const auto newest = last()) {
        // With a step of 60 and the newest point at 1000, a sample at 970 is refused, one at 940
        // restarts the ring, one at 1050 is refused and one at 1055 is kept.
        if (t < newest->t && newest->t - t < stepSeconds) {
            return false; // a clock set back by a moment: not worth a day of points
        } else if (t < newest->t) {
            ring.clear(); // keeps the reserved room
            // A head left over from the full ring would point past the end of the emptied one.
            head = 0;
        } else if (t - newest->t < 0.9 * stepSeconds) {
            return false;
        }
    }
    if (ring.size() < limit) {
        ring.append({t, value});
    } else {
        ring[head] = {t, value};
        head = head + 1 == limit ? 0 : head + 1;
    }
    return true;
}

QList<History::Point> History::points() const
{
    if (head == 0)
        return ring;
    QList<Point> ordered;
    ordered.reserve(ring.size());
    ordered.append(ring.cbegin() + head, ring.cend());
    ordered.append(ring.cbegin(), ring.cbegin() + head);
    return ordered;
}

std::optional<History::Point> History::last() const
{
    if (ring.isEmpty())
        return std::nullopt;
    // The newest point sits just before head, or in the last slot when head is 0.
    return ring[(head == 0 ? ring.size() : head) - 1];
}

QList<History::Point> History::recent(const QDateTime& now) const
{
    const double from = seconds(now) - spanSeconds;
    QList<Point> result;
    for (const Point& p : points())
        if (p.t >= from)
            result.append(p);
    return result;
}

QList<double> History::downsampled(qsizetype n, const QDateTime& now) const
{
    const QList<Point> recentPoints = recent(now);
    QList<double> result;
    if (recentPoints.size() < 2 || n < 2)
        return result;
    if (n >= recentPoints.size()) {
        result.reserve(recentPoints.size());
        for (const Point& p : recentPoints)
            result.append(p.v);
        return result;
    }
    const double t0 = recentPoints.first().t;
    // Loaded points may share one time, so the floor of one second also prevents a division by
    // zero.
    const double width = std::max((recentPoints.last().t - t0) / double(n), 1.0);
    QList<double> sums(n, 0.0);
    QList<qsizetype> counts(n, 0);
    for (const Point& p : recentPoints) {
        // Over a span near the largest double the quotient is a NaN; it belongs in the last
        // bucket like every other quotient past it.
        const double at = (p.t - t0) / width;
        // With t0 at 0, the last point at 100 and n of 4, the width is 25: a point at 60 goes to
        // bucket 2, and the last one, whose quotient is 4, is held in bucket 3.
        const qsizetype bucket = !(at < double(n - 1)) ? n - 1 : at > 0 ? qsizetype(at) : 0;
        sums[bucket] += p.v;
        ++counts[bucket];
    }
    for (qsizetype i = 0; i < n; ++i)
        if (counts[i] > 0)
            result.append(sums[i] / double(counts[i]));
    return result;
}

bool History::operator==(const History& other) const
{
    return spanSeconds == other.spanSeconds && stepSeconds == other.stepSeconds &&
           points() == other.points();
}

bool HistoryBook::add(const QString& key, double value, const QDateTime& at)
{
    auto it = series.find(key);
    if (it == series.end())
        it = series.insert(key, History(86400, 60));
    return it->add(value, at);
}

const History* HistoryBook::operator[](const QString& key) const
{
    const auto it = series.constFind(key);
    // The pointer leads into the hash, so it must not be kept across a change to series.
    return it == series.cend() ? nullptr : &*it;
}

QString HistoryBook::defaultURL()
{
    return ConfigStore::directory() + u"/history.json"_s;
}

HistoryBook HistoryBook::load(const QString& path)
{
    const auto bytes = Files::readFile(path);
    if (!bytes)
        return {};
    return fromJson(*bytes).value_or(HistoryBook{});
}

bool HistoryBook::save(const QString& path) const
{
    if (StorageGuard::readOnly)
        return true;
    if (Files::writeAtomically(path, toJson()))
        return true;
    systemLog(u"Pelorix: история не сохранена в "_s + path);
    return false;
}

QByteArray HistoryBook::toJson() const
{
    QJsonObject all;
    for (auto it = series.cbegin(); it != series.cend(); ++it) {
        QJsonArray points;
        for (const History::Point& p : it->points())
            points.append(QJsonObject{{u"t"_s, p.t}, {u"v"_s, p.v}});
        all.insert(
            it.key(),
            QJsonObject{{u"span"_s, it->span()}, {u"step"_s, it->step()}, {u"points"_s, points}});
    }
    return QJsonDocument(QJsonObject{{u"series"_s, all}}).toJson(QJsonDocument::Compact);
}

std::optional<HistoryBook> HistoryBook::fromJson(const QByteArray& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Text that does not parse gives an empty object, so the check below catches syntax errors
    // too.
    const QJsonValue all = doc.object().value(u"series"_s);
    if (!all.isObject())
        return std::nullopt;
    HistoryBook book;
    const QJsonObject byKey = all.toObject();
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
        const QJsonObject one = it.value().toObject();
        const QJsonValue span = one.value(u"span"_s);
        const QJsonValue step = one.value(u"step"_s);
        const QJsonValue list = one.value(u"points"_s);
        if (!span.isDouble() || !step.isDouble() || !list.isArray())
            return std::nullopt;
        History history(span.toDouble(), step.toDouble());
        // Has to come before the reserve below, which would otherwise ask for whatever room the
        // file implies.
        if (history.capacity() > History::maxCapacity)
            return std::nullopt;

        const QJsonArray array = list.toArray();
        QList<History::Point> points;
        points.reserve(array.size());
        for (const QJsonValue& element : array) {
            const QJsonObject point = element.toObject();
            const QJsonValue t = point.value(u"t"_s);
            const QJsonValue v = point.value(u"v"_s);
            if (!t.isDouble() || !v.isDouble())
                return std::nullopt;
            points.append({t.toDouble(), v.toDouble()});
        }
        // last() and head rely on time order, and the trimming below drops the oldest points only
        // because they now come first.
        std::ranges::stable_sort(points, {}, &History::Point::t);
        if (points.size() > history.capacity())
            points.remove(0, points.size() - history.capacity());
        history.ring = std::move(points);
        history.ring.reserve(history.capacity());
        book.series.insert(it.key(), std::move(history));
    }
    return book;
}
