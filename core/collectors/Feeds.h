#pragma once

#include "config/FeedCoding.h"
#include "collectors/ModuleExtras.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The feed files that other tools write into the settings folder. Read only: the program
// never creates, changes or deletes them.
namespace Feeds {

// The "feeds" folder of the settings folder.
QString directory();

// Reads the eleven feed files of `dir` into `extras`. A missing, unreadable or undecodable
// file leaves its field as it was; one bad element spoils its whole file. A readable
// "sync.json" replaces the whole sync list, the caller's own items included.
void read(ModuleExtras& extras, const QString& dir);

// The JSON content of `name`.json in `dir`, or nothing when it cannot be read or parsed.
std::optional<QJsonValue> loadJson(const QString& name, const QString& dir);

// `name`.json in `dir` decoded strictly as T, or nothing.
template <class T> std::optional<T> load(const QString& name, const QString& dir)
{
    const std::optional<QJsonValue> json = loadJson(name, dir);
    if (!json)
        return std::nullopt;
    std::expected<T, FeedCoding::Error> value = FeedCoding::decode<T>(*json);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

} // namespace Feeds
