/*
 * Holds one scheduled script as a plain value with a JSON form. Its identity is the name alone, so
 * equal names on two hosts share an id.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

// One scheduled script.
struct ScriptJob {
    QString name;
    QString host;
    QString schedule; // in words
    std::optional<QDateTime> lastRun;
    bool ok{}; // the last run succeeded
    std::optional<QString> detail;

    const QString& id() const { return name; }

    bool operator==(const ScriptJob&) const = default;
    static std::expected<ScriptJob, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};
