#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonValue>

#include <optional>

// Small readers shared by the AI-limit parsers.
namespace LogValues {

// Plain byte search, done on every log line before any JSON is decoded.
bool contains(QByteArrayView haystack, QByteArrayView needle);

// A JSON number taken as a whole number, the fraction dropped; nothing for any other value
// and for a number too large to be a count or a time.
std::optional<qint64> whole(const QJsonValue& value);

// A JSON number that is a whole number (no fraction) and fits; nothing otherwise.
std::optional<qint64> integer(const QJsonValue& value);

// Seconds since 1970 (fractions kept to the millisecond) as a UTC date; nothing outside the
// years 1 to 9999.
std::optional<QDateTime> fromEpochSeconds(double seconds);

} // namespace LogValues
