#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One series of time-stamped values for a sparkline: a ring over a fixed span that takes
// samples at least 0.9 step apart. Old points are never dropped by age, only overwritten.
class History {
public:
    struct Point {
        double t = 0; // seconds since 1970 UTC
        double v = 0;

        bool operator==(const Point&) const = default;
    };

    // Larger rings can only come from a hand-edited file; loading refuses them.
    static constexpr qsizetype maxCapacity = 1'000'000;

    History(double span, double step);

    // False for a non-finite value or one closer than 0.9 step to the newest point, before it
    // by less than a step included. A time a step or more before the newest point means the
    // clock went back: the ring starts afresh with it.
    bool add(double value, const QDateTime& at);
    // Points not older than span before now, oldest first.
    QList<Point> recent(const QDateTime& now) const;
    // At most n values for a sparkline: the recent values themselves when they are few, else
    // the averages of n equal time buckets, empty buckets left out.
    QList<double> downsampled(qsizetype n, const QDateTime& now) const;

    double span() const { return spanSeconds; }
    double step() const { return stepSeconds; }
    qsizetype capacity() const { return limit; }
    qsizetype count() const { return ring.size(); }
    QList<Point> points() const;
    std::optional<Point> last() const;

    bool operator==(const History& other) const;

private:
    friend class HistoryBook;

    double spanSeconds;
    double stepSeconds;
    qsizetype limit;
    QList<Point> ring;
    qsizetype head = 0; // once full: the oldest point, overwritten next
};

// Every series by key, kept in history.json.
class HistoryBook {
public:
    QHash<QString, History> series;

    // Creates the key's series (one day at one minute) on first use, even when the value is
    // then refused.
    bool add(const QString& key, double value, const QDateTime& at);
    // The key's series, or nullptr.
    const History* operator[](const QString& key) const;

    static QString defaultURL();
    // An empty book on any failure: nothing is salvaged from a partly valid file.
    static HistoryBook load(const QString& path);
    // Does nothing while storage is read-only. A file that cannot be written or replaced goes
    // to the system log and is otherwise ignored; false only then.
    bool save(const QString& path) const;

    QByteArray toJson() const;
    static std::optional<HistoryBook> fromJson(const QByteArray& json);

    bool operator==(const HistoryBook&) const = default;
};
