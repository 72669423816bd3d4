/*
 * Converts a hosting account to and from JSON, with one table serving both directions.
 */
#include "config/HostingAccount.h"

#include "config/FeedCoding.h"

using FeedCoding::field;

namespace {

// cpuPercent and paidUntil may be missing or null and are then left out on writing; the other keys
// must be present, or decoding fails with the key's name.
constexpr auto fields = std::tuple{
    field("name", &HostingAccount::name),
    field("provider", &HostingAccount::provider),
    field("plan", &HostingAccount::plan),
    field("diskUsed", &HostingAccount::diskUsed),
    field("diskTotal", &HostingAccount::diskTotal),
    field("sites", &HostingAccount::sites),
    field("cpuPercent", &HostingAccount::cpuPercent),
    field("paidUntil", &HostingAccount::paidUntil),
    field("online", &HostingAccount::online),
};

} // namespace

std::expected<HostingAccount, QString> HostingAccount::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<HostingAccount>(json, fields);
}

QJsonObject HostingAccount::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
