#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// Extra facts about one VPN node, matched to the node by host.
struct VPNNodeExtra {
    QString host;
    std::optional<QString> location;
    QList<QString> protocols;
    std::optional<qint64> connections;
    std::optional<quint64> trafficToday; // bytes

    const QString& id() const { return host; }

    bool operator==(const VPNNodeExtra&) const = default;
    static std::expected<VPNNodeExtra, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};
