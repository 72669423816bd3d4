/*
 * Converts a quota to and from JSON through one shared field table.
 */
#include "config/APIQuota.h"

#include "config/FeedCoding.h"

using FeedCoding::field;

namespace {

// Both directions walk this table, so a key changed here changes for reading and writing alike.
constexpr auto fields = std::tuple{
    field("name", &APIQuota::name),     field("used", &APIQuota::used),
    field("limit", &APIQuota::limit),   field("unit", &APIQuota::unit),
    field("resets", &APIQuota::resets),
};

} // namespace

std::expected<APIQuota, QString> APIQuota::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<APIQuota>(json, fields);
}

QJsonObject APIQuota::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
