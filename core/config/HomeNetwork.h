#pragma once

#include "config/NetDevice.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// The home router and its uplink, with the devices it knows. There is at most one.
struct HomeNetwork {
    QString router;
    std::optional<QString> firmware;
    std::optional<QString> uplink; // kind and contracted speed
    std::optional<double> downMbps;
    std::optional<double> upMbps;
    bool wanOnline{};
    QList<NetDevice> devices;

    bool operator==(const HomeNetwork&) const = default;
    static std::expected<HomeNetwork, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};
