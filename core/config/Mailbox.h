/*
 * Holds one mailbox as a plain value with a JSON form. Its identity is the address alone, so
 * changes in usage or login time do not alter it.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

// One mailbox on the mail server.
struct Mailbox {
    QString address;
    quint64 quotaUsed{};  // bytes
    quint64 quotaTotal{}; // bytes
    std::optional<qint64> messages;
    std::optional<QDateTime> lastLogin;
    bool active{};

    const QString& id() const { return address; }

    bool operator==(const Mailbox&) const = default;
    static std::expected<Mailbox, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};
