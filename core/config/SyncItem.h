/*
 * Holds one synchronised storage as a plain value with a JSON form, and ties its state to the
 * words stored for it.
 */
#pragma once

#include "config/EnumWords.h"
#include "common/Level.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

// One synchronised storage: a cloud drive, a photo library, a mirrored disk.
struct SyncItem {
    enum class State { synced, syncing, paused, error, unknown };

    QString name;
    QString kind;
    State state{};
    QString detail;
    std::optional<QDateTime> last;
    std::optional<double> progress; // 0 to 1

    const QString& id() const { return name; }
    Level level() const;
    QString stateText() const;

    bool operator==(const SyncItem&) const = default;
    static std::expected<SyncItem, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};

// The order must match State, because toString indexes this list by the enum value and fromString
// casts the index back: "paused" is at 2, as State::paused is.
template <>
inline constexpr std::array enumWords<SyncItem::State> = {
    QStringView(u"synced"), QStringView(u"syncing"), QStringView(u"paused"), QStringView(u"error"),
    QStringView(u"unknown")};
