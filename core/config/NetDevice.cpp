/*
 * Converts a network device to and from JSON through one shared field table. kind travels as a
 * word from enumWords, and a word outside that list fails the record with the path "kind".
 */
#include "config/NetDevice.h"

#include "config/FeedCoding.h"

using FeedCoding::field;

namespace {

constexpr auto fields = std::tuple{
    field("name", &NetDevice::name),         field("kind", &NetDevice::kind),
    field("address", &NetDevice::address),   field("link", &NetDevice::link),
    field("online", &NetDevice::online),     field("signal", &NetDevice::signal),
    field("rateMbps", &NetDevice::rateMbps), field("lastSeen", &NetDevice::lastSeen),
};

} // namespace

std::expected<NetDevice, QString> NetDevice::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<NetDevice>(json, fields);
}

QJsonObject NetDevice::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
