/*
 * Converts the home network record to and from JSON through one field table, so both directions
 * share their keys. Devices decode through their own fromJson, and one bad device fails the whole
 * record.
 */
#include "config/HomeNetwork.h"

#include "config/FeedCoding.h"

using FeedCoding::field;

namespace {

constexpr auto fields = std::tuple{
    field("router", &HomeNetwork::router),   field("firmware", &HomeNetwork::firmware),
    field("uplink", &HomeNetwork::uplink),   field("downMbps", &HomeNetwork::downMbps),
    field("upMbps", &HomeNetwork::upMbps),   field("wanOnline", &HomeNetwork::wanOnline),
    field("devices", &HomeNetwork::devices),
};

} // namespace

std::expected<HomeNetwork, QString> HomeNetwork::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<HomeNetwork>(json, fields);
}

QJsonObject HomeNetwork::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
