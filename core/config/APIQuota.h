#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

// One balance or usage limit of a paid API.
struct APIQuota {
    QString name;
    double used{};
    double limit{};
    QString unit; // of both amounts, shown unchanged
    std::optional<QDateTime> resets;

    const QString& id() const { return name; }
    // The share used, 0 to 1; 0 without a positive limit and for a quotient below 0 or NaN.
    double ratio() const
    {
        if (!(limit > 0))
            return 0;
        const double q = used / limit;
        if (!(q >= 0))
            return 0;
        return q >= 1 ? 1 : q;
    }

    bool operator==(const APIQuota&) const = default;
    static std::expected<APIQuota, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};
