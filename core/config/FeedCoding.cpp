#include "config/FeedCoding.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace FeedCoding {

namespace {

// The value of `count` ASCII digits at `at`, or -1.
int digits(QStringView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// A JSON number written without point or exponent that fits 64 bits is kept as an integer;
// the others are doubles.
bool isIntegerForm(const QJsonValue& json)
{
    return json.toVariant().typeId() == QMetaType::LongLong;
}

bool isWhole(double value)
{
    return std::isfinite(value) && std::trunc(value) == value;
}

} // namespace

std::optional<QDateTime> parseDate(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss then Z or ±hh:mm
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    const auto at = [&](qsizetype i, char16_t c) { return text[i] == QChar(c); };
    if (!at(4, u'-') || !at(7, u'-') || !(at(10, u'T') || at(10, u't')) || !at(13, u':') ||
        !at(16, u':'))
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const QDate date(year, digits(text, 5, 2), digits(text, 8, 2));
    const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
    // A bad year reads as -1, which is a valid year to QDate.
    if (year < 0 || !date.isValid() || !time.isValid())
        return std::nullopt;

    int offset = 0;
    if (text.size() == 20) {
        if (!at(19, u'Z') && !at(19, u'z'))
            return std::nullopt;
    } else {
        const int hours = digits(text, 20, 2);
        const int minutes = digits(text, 23, 2);
        if (!(at(19, u'+') || at(19, u'-')) || !at(22, u':') || hours < 0 || hours > 23 ||
            minutes < 0 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (at(19, u'-') ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

QString formatDate(const QDateTime& date)
{
    return date.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'");
}

bool readText(const QJsonValue& json, QString& out)
{
    if (!json.isString())
        return false;
    out = json.toString();
    return true;
}

bool readFlag(const QJsonValue& json, bool& out)
{
    if (!json.isBool())
        return false;
    out = json.toBool();
    return true;
}

// Whole numbers written with a point or an exponent (3.0, 1e3) are accepted like the platform
// reader does; fractions and values out of range are not.
bool readSigned(const QJsonValue& json, qint64& out)
{
    if (!json.isDouble())
        return false;
    if (isIntegerForm(json)) {
        out = json.toInteger();
        return true;
    }
    const double value = json.toDouble();
    if (!isWhole(value) || value < -0x1p63 || value >= 0x1p63)
        return false;
    out = qint64(value);
    return true;
}

bool readUnsigned(const QJsonValue& json, quint64& out)
{
    if (!json.isDouble())
        return false;
    if (isIntegerForm(json)) {
        const qint64 value = json.toInteger();
        if (value < 0)
            return false;
        out = quint64(value);
        return true;
    }
    const double value = json.toDouble();
    if (!isWhole(value) || value < 0 || value >= 0x1p64)
        return false;
    out = quint64(value);
    return true;
}

bool readNumber(const QJsonValue& json, double& out)
{
    if (!json.isDouble())
        return false;
    out = json.toDouble();
    return true;
}

QJsonValue writeUnsigned(quint64 value)
{
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return QJsonValue(qint64(value));
    return QJsonValue(double(value));
}

} // namespace FeedCoding
