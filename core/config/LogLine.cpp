/*
 * Converts a log line to and from JSON and builds its text identity.
 */
#include "config/LogLine.h"

#include "config/FeedCoding.h"

#include <charconv>

using FeedCoding::field;

namespace {

constexpr auto fields = std::tuple{
    field("at", &LogLine::at),
    field("text", &LogLine::text),
    field("level", &LogLine::level),
};

} // namespace

QString LogLine::id() const
{
    char buffer[64];
    const double seconds = double(at.toMSecsSinceEpoch()) / 1000.0;
    // Without a precision to_chars gives the shortest digits that read back exactly, whatever the
    // locale. It writes no terminating zero, hence the explicit length.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString number = QString::fromLatin1(buffer, result.ptr - buffer);
    // A whole second comes out as "60" and becomes "60.0".
    if (!number.contains(u'.'))
        number += QStringLiteral(".0");
    return number + u'-' + text;
}

std::expected<LogLine, QString> LogLine::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<LogLine>(json, fields);
}

QJsonObject LogLine::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
