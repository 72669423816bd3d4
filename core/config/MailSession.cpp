/*
 * Converts a mail session to and from JSON through one shared field table. Only since may be
 * absent; a missing mailbox, client or proto fails the decoding.
 */
#include "config/MailSession.h"

#include "config/FeedCoding.h"

using FeedCoding::field;

namespace {

constexpr auto fields = std::tuple{
    field("mailbox", &MailSession::mailbox),
    field("client", &MailSession::client),
    field("proto", &MailSession::proto),
    field("since", &MailSession::since),
};

} // namespace

std::expected<MailSession, QString> MailSession::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<MailSession>(json, fields);
}

QJsonObject MailSession::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
