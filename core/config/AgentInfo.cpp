/*
 * Turns agent records into JSON and back through one table that pairs each key with a struct
 * member, and gives each status its Russian title and severity level.
 */
#include "config/AgentInfo.h"

#include "config/FeedCoding.h"

using namespace Qt::StringLiterals;
using FeedCoding::field;

namespace {

// Decoding and encoding share this table, so a key is spelled the same both ways.
constexpr auto fields = std::tuple{
    field("id", &AgentInfo::id),
    field("name", &AgentInfo::name),
    field("role", &AgentInfo::role),
    field("model", &AgentInfo::model),
    field("status", &AgentInfo::status),
    field("task", &AgentInfo::task),
    field("progress", &AgentInfo::progress),
    field("since", &AgentInfo::since),
    field("handsTo", &AgentInfo::handsTo),
    field("log", &AgentInfo::log),
};

} // namespace

QString title(AgentInfo::Status status)
{
    switch (status) {
    case AgentInfo::Status::idle:
        return u"Свободен"_s;
    case AgentInfo::Status::busy:
        return u"В работе"_s;
    case AgentInfo::Status::error:
        break;
    }
    // Sits after the switch so that a value outside the enumeration also gets a title, the error
    // one.
    return u"Ошибка"_s;
}

Level level(AgentInfo::Status status)
{
    return status == AgentInfo::Status::error ? Level::bad : Level::ok;
}

std::expected<AgentInfo, QString> AgentInfo::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<AgentInfo>(json, fields);
}

QJsonObject AgentInfo::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
