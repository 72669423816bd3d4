/*
 * Holds one hosting account as a plain value with a JSON form. Equality compares every member,
 * while id() is the name alone, so an account keeps its identity when its figures change.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

// One account at a hosting provider.
struct HostingAccount {
    QString name;
    QString provider;
    QString plan;
    quint64 diskUsed{};  // bytes
    quint64 diskTotal{}; // bytes
    qint64 sites{};
    std::optional<double> cpuPercent;
    std::optional<QDateTime> paidUntil;
    bool online{};

    const QString& id() const { return name; }

    bool operator==(const HostingAccount&) const = default;
    static std::expected<HostingAccount, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};
