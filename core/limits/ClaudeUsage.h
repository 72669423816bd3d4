#pragma once

#include "limits/AILimit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// The Claude limits. Best source: the status file an outside status-line script writes.
// Fallback: the rate-limit refusals in the assistant's project logs, collected incrementally
// (each complete log line is read once, across runs, through the cache file; new parts of
// logs are read up to four at once). One caller at a time.
class ClaudeUsage {
public:
    // What has been learnt from the logs; saved as the cache file.
    struct State {
        QHash<QString, quint64> offsets; // bytes already read from the start of each log
        QSet<qint64> fiveHour;           // reset times of five-hour refusals, s since 1970
        QSet<qint64> weekly;             // reset times of weekly refusals; at most one after a scan

        QJsonObject toJson() const;
        // Nothing when a member is missing or of the wrong type.
        static std::optional<State> fromJson(const QJsonObject& o);
    };

    // One rate-limit refusal from a log line.
    struct Rejection {
        QString type;
        qint64 resetsAt = 0; // s since 1970

        bool operator==(const Rejection&) const = default;
    };

    // One window of the status file.
    struct StatusWindow {
        double used = 0; // percent
        QDateTime resetsAt;
    };
    // "five_hour" and "seven_day" → their window, only those that have not reset yet.
    using Status = QMap<QString, StatusWindow>;

    ClaudeUsage(QString root, QString cacheURL, QString statusURL);

    AILimit read(const QDateTime& now);

    static std::optional<Rejection> parse(QByteArrayView line);
    static Status parseStatus(const QByteArray& data, const QDateTime& now);
    static QList<LimitWindow> windows(const QSet<qint64>& fiveHour, const QSet<qint64>& weekly,
                                      const QDateTime& now, const Status& status);

private:
    void scan(const QDateTime& now);
    void save(const QDateTime& now);

    QString root;
    QString cacheURL;
    QString statusURL;
    State state;
    bool loaded = false;
    bool dirty = false;
    std::optional<QDateTime> savedAt; // absent: not saved in this run
};
