#pragma once

#include "config/EnumWords.h"
#include "config/LogLine.h"
#include "common/Level.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// One AI agent of a multi-agent setup.
struct AgentInfo {
    enum class Status { idle, busy, error };

    QString id; // other agents name it in handsTo
    QString name;
    QString role;
    std::optional<QString> model;
    Status status{};
    std::optional<QString> task;
    std::optional<double> progress; // 0 to 1
    std::optional<QDateTime> since;
    QList<QString> handsTo;
    QList<LogLine> log;

    bool operator==(const AgentInfo&) const = default;
    static std::expected<AgentInfo, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};

template <>
inline constexpr std::array enumWords<AgentInfo::Status> = {
    QStringView(u"idle"), QStringView(u"busy"), QStringView(u"error")};

// allCases<AgentInfo::Status>() lists the three in this order.
QString title(AgentInfo::Status status);
Level level(AgentInfo::Status status);
