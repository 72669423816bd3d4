#pragma once

#include "common/Level.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>

// One log line of a bot or an agent.
struct LogLine {
    QDateTime at;
    QString text;
    qint64 level{}; // 0 normal, 1 warning, 2 error

    // Seconds since 1970 in their shortest exact decimal form, always with a fraction
    // ("60.0", "60.25"), then "-" and the text.
    QString id() const;
    // 1 and 2 give warn and bad; every other value is ok.
    Level lvl() const { return level == 2 ? Level::bad : level == 1 ? Level::warn : Level::ok; }

    bool operator==(const LogLine&) const = default;
    static std::expected<LogLine, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};
