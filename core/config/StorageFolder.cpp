/*
 * Converts a storage folder to and from JSON through one shared field table. size must be a whole,
 * non-negative number, while kind accepts any string; volume and changed may be absent.
 */
#include "config/StorageFolder.h"

#include "config/FeedCoding.h"

using FeedCoding::field;

namespace {

constexpr auto fields = std::tuple{
    field("name", &StorageFolder::name),       field("kind", &StorageFolder::kind),
    field("size", &StorageFolder::size),       field("volume", &StorageFolder::volume),
    field("changed", &StorageFolder::changed),
};

} // namespace

std::expected<StorageFolder, QString> StorageFolder::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<StorageFolder>(json, fields);
}

QJsonObject StorageFolder::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
