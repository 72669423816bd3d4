/*
 * Converts a scheduled script to and from JSON through one shared field table. lastRun and detail
 * may be absent, but ok is required even for a script with no recorded run.
 */
#include "config/ScriptJob.h"

#include "config/FeedCoding.h"

using FeedCoding::field;

namespace {

constexpr auto fields = std::tuple{
    field("name", &ScriptJob::name),
    field("host", &ScriptJob::host),
    field("schedule", &ScriptJob::schedule),
    field("lastRun", &ScriptJob::lastRun),
    field("ok", &ScriptJob::ok),
    field("detail", &ScriptJob::detail),
};

} // namespace

std::expected<ScriptJob, QString> ScriptJob::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<ScriptJob>(json, fields);
}

QJsonObject ScriptJob::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
