#pragma once

#include "config/EnumWords.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

// One device of the home network.
struct NetDevice {
    enum class Kind { laptop, phone, tablet, tv, speaker, console, iot, desktop, other };

    QString name;
    Kind kind{};
    std::optional<QString> address;
    QString link; // Wi-Fi standard and band, or a cable
    bool online{};
    std::optional<qint64> signal; // dBm
    std::optional<qint64> rateMbps;
    std::optional<QDateTime> lastSeen;

    // Name and address run together, so ("ab", "c") and ("abc", none) share an identity.
    QString id() const { return name + address.value_or(QString()); }

    bool operator==(const NetDevice&) const = default;
    static std::expected<NetDevice, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};

template <>
inline constexpr std::array enumWords<NetDevice::Kind> = {
    QStringView(u"laptop"), QStringView(u"phone"),   QStringView(u"tablet"),
    QStringView(u"tv"),     QStringView(u"speaker"), QStringView(u"console"),
    QStringView(u"iot"),    QStringView(u"desktop"), QStringView(u"other")};
