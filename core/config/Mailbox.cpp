/*
 * Converts a mailbox to and from JSON through one shared field table. messages and lastLogin may
 * be absent, which stays distinct from a count of zero; other keys are required.
 */
#include "config/Mailbox.h"

#include "config/FeedCoding.h"

using FeedCoding::field;

namespace {

constexpr auto fields = std::tuple{
    field("address", &Mailbox::address),       field("quotaUsed", &Mailbox::quotaUsed),
    field("quotaTotal", &Mailbox::quotaTotal), field("messages", &Mailbox::messages),
    field("lastLogin", &Mailbox::lastLogin),   field("active", &Mailbox::active),
};

} // namespace

std::expected<Mailbox, QString> Mailbox::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<Mailbox>(json, fields);
}

QJsonObject Mailbox::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
