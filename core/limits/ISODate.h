#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QStringView>

#include <optional>

// An internet date-time: 2025-05-01T12:30:45Z or 2025-05-01T12:30:45.123+03:00, the
// designator Z or a signed offset with a colon. Nothing else is accepted: no bare date, no
// missing offset, no blank in place of the T. Fractions of a second of any length are read
// to the millisecond. The result is in UTC.
std::optional<QDateTime> parseISODate(QStringView text);
// The same for a value from a decoded JSON object; anything but a text gives nothing.
std::optional<QDateTime> parseISODate(const QJsonValue& value);
