/*
 * Reading and writing VPNNodeExtra as JSON both go through one table of member names, so the two
 * directions cannot disagree.
 */
#include "config/VPNNodeExtra.h"

#include "config/FeedCoding.h"

using FeedCoding::field;

namespace {

// A struct member without a row here is neither read nor written.
constexpr auto fields = std::tuple{
    field("host", &VPNNodeExtra::host),
    field("location", &VPNNodeExtra::location),
    field("protocols", &VPNNodeExtra::protocols),
    field("connections", &VPNNodeExtra::connections),
    field("trafficToday", &VPNNodeExtra::trafficToday),
};

} // namespace

std::expected<VPNNodeExtra, QString> VPNNodeExtra::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<VPNNodeExtra>(json, fields);
}

QJsonObject VPNNodeExtra::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
