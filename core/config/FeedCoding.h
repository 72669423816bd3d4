#pragma once

#include "config/EnumWords.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <expected>
#include <optional>
#include <tuple>

// Strict JSON reading and writing of the feed records. Each record describes its fields once,
// as a table of (key, member) pairs; the same table drives both directions:
//
//     constexpr auto fields = std::tuple{FeedCoding::field("name", &SyncItem::name), ...};
//
// A required member must be present, not null and of its type; a std::optional member may be
// missing or null. A decoding error names the path of the value that failed ("devices[2].kind").
namespace FeedCoding {

using Error = QString;

// RFC 3339 date-time with a zone and without fractions ("2025-03-15T08:30:00Z",
// "2025-03-15T11:30:00+03:00"); anything else gives nothing.
std::optional<QDateTime> parseDate(QStringView text);
// The same form in UTC, seconds truncated.
QString formatDate(const QDateTime& date);

template <class R, class M> struct Field {
    const char* key;
    M R::*member;
};

template <class R, class M> constexpr Field<R, M> field(const char* key, M R::*member)
{
    return {key, member};
}

// A record with its own fromJson/toJson pair.
template <class T>
concept Record = requires(const QJsonValue& json, const T& record)
{
    T::fromJson(json);
    record.toJson();
};

// Codec<T>::read fills `out` or returns false with `where` naming the failing inner path
// (empty when the value itself is wrong); Codec<T>::write gives the JSON form.
template <class T> struct Codec;

bool readText(const QJsonValue& json, QString& out);
bool readFlag(const QJsonValue& json, bool& out);
bool readSigned(const QJsonValue& json, qint64& out);
bool readUnsigned(const QJsonValue& json, quint64& out);
bool readNumber(const QJsonValue& json, double& out);
QJsonValue writeUnsigned(quint64 value);

template <class T, bool (*Read)(const QJsonValue&, T&)> struct PlainCodec {
    static bool read(const QJsonValue& json, T& out, Error&) { return Read(json, out); }
    static QJsonValue write(const T& value) { return QJsonValue(value); }
};

template <> struct Codec<QString> : PlainCodec<QString, readText> {
};
template <> struct Codec<bool> : PlainCodec<bool, readFlag> {
};
template <> struct Codec<qint64> : PlainCodec<qint64, readSigned> {
};
template <> struct Codec<double> : PlainCodec<double, readNumber> {
};

template <> struct Codec<quint64> {
    static bool read(const QJsonValue& json, quint64& out, Error&)
    {
        return readUnsigned(json, out);
    }
    static QJsonValue write(quint64 value) { return writeUnsigned(value); }
};

template <> struct Codec<QDateTime> {
    static bool read(const QJsonValue& json, QDateTime& out, Error&)
    {
        if (!json.isString())
            return false;
        const std::optional<QDateTime> date = parseDate(json.toString());
        if (date)
            out = *date;
        return date.has_value();
    }
    static QJsonValue write(const QDateTime& value) { return formatDate(value); }
};

template <WordEnum E> struct Codec<E> {
    static bool read(const QJsonValue& json, E& out, Error&)
    {
        if (!json.isString())
            return false;
        const std::optional<E> value = fromString<E>(json.toString());
        if (value)
            out = *value;
        return value.has_value();
    }
    static QJsonValue write(E value) { return toString(value); }
};

template <Record R> struct Codec<R> {
    static bool read(const QJsonValue& json, R& out, Error& where)
    {
        std::expected<R, Error> record = R::fromJson(json);
        if (!record) {
            where = record.error();
            return false;
        }
        out = std::move(*record);
        return true;
    }
    static QJsonValue write(const R& value) { return value.toJson(); }
};

// Prefixes an inner path with the step that led to it.
inline Error nested(const QString& step, const Error& inner)
{
    return inner.isEmpty() || inner.startsWith(u'[') ? step + inner : step + u'.' + inner;
}

// Every element must decode.
template <class T> struct Codec<QList<T>> {
    static bool read(const QJsonValue& json, QList<T>& out, Error& where)
    {
        if (!json.isArray())
            return false;
        const QJsonArray array = json.toArray();
        out.clear();
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            Error inner;
            if (!Codec<T>::read(array[i], out.emplace_back(), inner)) {
                where = nested(u'[' + QString::number(i) + u']', inner);
                return false;
            }
        }
        return true;
    }
    static QJsonValue write(const QList<T>& values)
    {
        QJsonArray array;
        for (const T& value : values)
            array.append(Codec<T>::write(value));
        return array;
    }
};

// A JSON object whose keys are free texts.
template <class T> struct Codec<QHash<QString, T>> {
    static bool read(const QJsonValue& json, QHash<QString, T>& out, Error& where)
    {
        if (!json.isObject())
            return false;
        const QJsonObject object = json.toObject();
        out.clear();
        for (auto it = object.begin(); it != object.end(); ++it) {
            Error inner;
            if (!Codec<T>::read(it.value(), out[it.key()], inner)) {
                where = nested(it.key(), inner);
                return false;
            }
        }
        return true;
    }
    static QJsonValue write(const QHash<QString, T>& values)
    {
        QJsonObject object;
        for (auto it = values.begin(); it != values.end(); ++it)
            object.insert(it.key(), Codec<T>::write(it.value()));
        return object;
    }
};

template <class T> std::expected<T, Error> decode(const QJsonValue& json)
{
    T value{};
    Error where;
    if (!Codec<T>::read(json, value, where))
        return std::unexpected(where.isEmpty() ? QStringLiteral("<top>") : where);
    return value;
}

template <class T> QJsonValue encode(const T& value)
{
    return Codec<T>::write(value);
}

namespace detail {

template <class T> inline constexpr bool isOptional = false;
template <class T> inline constexpr bool isOptional<std::optional<T>> = true;

template <class R, class M>
bool readField(const QJsonObject& object, const Field<R, M>& f, R& record, Error& error)
{
    const QJsonValue json = object.value(QLatin1StringView(f.key));
    M& member = record.*f.member;
    Error inner;
    if constexpr (isOptional<M>) {
        if (json.isUndefined() || json.isNull()) {
            member.reset();
            return true;
        }
        if (Codec<typename M::value_type>::read(json, member.emplace(), inner))
            return true;
    } else if (Codec<M>::read(json, member, inner)) { // a missing key or null fits no codec
        return true;
    }
    error = nested(QString::fromLatin1(f.key), inner);
    return false;
}

template <class R, class M>
void writeField(QJsonObject& object, const Field<R, M>& f, const R& record)
{
    const M& member = record.*f.member;
    if constexpr (isOptional<M>) {
        if (member)
            object.insert(QLatin1StringView(f.key), Codec<typename M::value_type>::write(*member));
    } else {
        object.insert(QLatin1StringView(f.key), Codec<M>::write(member));
    }
}

} // namespace detail

// Decodes one record from a JSON object by its field table; unlisted keys are ignored.
template <class R, class... F>
std::expected<R, Error> decodeRecord(const QJsonValue& json, const std::tuple<F...>& fields)
{
    if (!json.isObject())
        return std::unexpected(Error());
    const QJsonObject object = json.toObject();
    R record{};
    Error error;
    const bool ok = std::apply(
        [&](const auto&... f) { return (detail::readField(object, f, record, error) && ...); },
        fields);
    if (!ok)
        return std::unexpected(error);
    return record;
}

// Absent optional members are left out.
template <class R, class... F>
QJsonObject encodeRecord(const R& record, const std::tuple<F...>& fields)
{
    QJsonObject object;
    std::apply([&](const auto&... f) { (detail::writeField(object, f, record), ...); }, fields);
    return object;
}

} // namespace FeedCoding
