#pragma once

#include "limits/AILimit.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The Antigravity limits. First source: a running language-server hub on this machine, found
// through its daemon file and asked over HTTP on the loopback address (its answer, or the lack
// of one, is kept for 300 s). Fallback: the rate-limit errors in the command-line client's
// logs. One caller at a time; a read blocks while it asks hubs (at most 5 s for all of them).
class AntigravityLimits {
public:
    // One rate-limit hit from a log line.
    struct Hit {
        QDateTime at;
        QDateTime resetsAt;

        bool operator==(const Hit&) const = default;
    };

    explicit AntigravityLimits(QString gemini);

    AILimit read(const QDateTime& now);

    static std::optional<AILimit> parseStatus(const QByteArray& data, const QDateTime& now);
    static std::optional<Hit> parse(QStringView line, int year);
    // "1h30m", "2.5m", "45s" in seconds; an empty text is 0.
    static std::optional<double> goDuration(QStringView text);
    static AILimit limit(const std::optional<Hit>& hit, const QDateTime& now);

private:
    struct Hub {
        int port = 0;
        QString token; // the hub's own secret: sent to its port only, never kept or shown
    };
    struct Scanned {
        QDateTime mtime;
        quint64 size = 0;
        std::optional<Hit> hit;
    };
    struct Live {
        QDateTime at;
        std::optional<AILimit> limit;
    };

    std::optional<AILimit> liveLimit(const QDateTime& now);
    QList<Hub> hubs() const;
    // Gives up after `limitMs`, or sooner when the request's own time-out ends it.
    static std::optional<QByteArray> fetchStatus(int port, const QString& token, int limitMs);
    static QString groupLabel(const QStringList& labels);
    static std::optional<Hit> scanLog(const QString& path);

    QStringList roots;
    QString gemini;
    QHash<QString, Scanned> cache;
    std::optional<Live> live;
};
