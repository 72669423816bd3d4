#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

// One open connection of a mail client.
struct MailSession {
    QString mailbox;
    QString client;
    QString proto; // with a port or mode where it matters
    std::optional<QDateTime> since;

    QString id() const { return mailbox + client + proto; }

    bool operator==(const MailSession&) const = default;
    static std::expected<MailSession, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};
