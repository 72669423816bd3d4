#pragma once

#include "limits/AILimit.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class LineReader;

// The Codex limits from the assistant's own session logs: the newest rate-limit report in the
// tails of the six most recently modified logs of the last ten days. What each file held is
// remembered in memory, so an unchanged file is never opened twice. One caller at a time.
class CodexLimits {
public:
    // One window as the log reports it.
    struct Window {
        double usedPercent = 0;
        qint64 minutes = 0; // 0 when the log gives none
        QDateTime resetsAt;

        bool operator==(const Window&) const = default;
    };

    // One rate-limit report; it has at least one window.
    struct Snapshot {
        QDateTime at;
        std::optional<Window> primary;
        std::optional<Window> secondary;
        std::optional<QString> plan;

        bool operator==(const Snapshot&) const = default;
    };

    explicit CodexLimits(QString root);

    AILimit read(const QDateTime& now);

    static std::optional<Snapshot> parse(QByteArrayView line);
    static AILimit limit(const std::optional<Snapshot>& snapshot, const QDateTime& now);

private:
    struct File {
        QString path;
        QDateTime modified;
        quint64 size = 0;
    };
    struct Scanned {
        QDateTime modified;
        quint64 size = 0;
        std::optional<Snapshot> snapshot;
    };

    QList<File> recentFiles(const QDateTime& now) const;
    static std::optional<Snapshot> tailScan(const QString& path, quint64 size, LineReader& reader);
    // A window of a report logged at `at`.
    static std::optional<Window> window(const QJsonValue& value, const QDateTime& at);

    QString root;
    QHash<QString, Scanned> cache;
};
