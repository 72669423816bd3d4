#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

// One large folder on a volume.
struct StorageFolder {
    QString name;
    QString kind;   // groups folders: "project", "cache", "media", "vm" or any other word
    quint64 size{}; // bytes
    std::optional<QString> volume;
    std::optional<QDateTime> changed;

    const QString& id() const { return name; }

    bool operator==(const StorageFolder&) const = default;
    static std::expected<StorageFolder, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};
