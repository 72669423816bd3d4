/*
 * Converts the computer's fixed facts to and from JSON and turns byte counts into marketed sizes.
 * fromJson() checks one group of keys after another and stops at the first bad one, while toJson()
 * writes the same keys. Byte counts pass through readBytes() and writeBytes(), which cover values
 * beyond the signed 64-bit range.
 */
#include "MacSpecs.h"

#include <array>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

int MacSpecs::marketingGB(quint64 bytes)
{
    static constexpr std::array sizes = {8,   16,  18,  24,  32,   36,   48,   64,  96,
                                         128, 192, 256, 512, 1024, 2048, 4096, 8192};
    // The factor brings a binary size just under its label: 16 GiB is 17.18 decimal gigabytes,
    // times 0.92 is 15.81, so 16 is chosen. A 500 GB disk gives 460 and becomes 512.
    const double x = double(bytes) / 1e9 * 0.92;
    for (int size : sizes)
        if (size >= x)
            return size;
    // Reached only above the largest listed size; 10000 decimal gigabytes stay 10000.
    return int(std::llround(double(bytes) / 1e9));
}

namespace {

std::optional<qint64> readInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d))
        return std::nullopt;
    // toInteger keeps the exact value of integers beyond 2^53 that the document held.
    const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
    // The smallest qint64 doubles as the mark for a number that does not fit, so that value itself
    // is refused too.
    if (i == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return i;
}

std::optional<int> readCount(const QJsonValue& v)
{
    const auto i = readInteger(v);
    // The range is checked before the cast, which would otherwise change a large number silently.
    if (!i || *i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*i);
}

std::optional<quint64> readBytes(const QJsonValue& v)
{
    const auto i = readInteger(v);
    if (i && *i >= 0)
        return quint64(*i);
    // Only a count beyond the signed range arrives as a plain double.
    const double d = v.toDouble(-1);
    // The upper bound matters because casting a double of 2^64 or more to quint64 is undefined.
    if (v.isDouble() && d >= 0x1p63 && d < 0x1p64 && d == std::trunc(d))
        return quint64(d);
    return std::nullopt;
}

QJsonValue writeBytes(quint64 bytes)
{
    if (bytes <= quint64(std::numeric_limits<qint64>::max()))
        return QJsonValue(qint64(bytes));
    // JSON integers in Qt are signed, so a larger count goes out as a double, which at this size
    // holds only multiples of 2048.
    return QJsonValue(double(bytes));
}

} // namespace

std::expected<MacSpecs, QString> MacSpecs::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::unexpected(QString());
    const QJsonObject o = json.toObject();
    MacSpecs s;
    // The error names the key that failed.
    const auto missing = [](const char* key) { return std::unexpected(QString::fromLatin1(key)); };

    // Pairs each key with the member it fills. When several keys are bad, the error names the one
    // checked first, so the order of these blocks decides which.
    for (auto [key, field] : {std::pair{"model", &s.model}, {"chip", &s.chip}, {"os", &s.os}}) {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (!v.isString())
            return missing(key);
        *field = v.toString();
    }
    const auto cores = readCount(o.value("cores"_L1));
    if (!cores)
        return missing("cores");
    s.cores = *cores;
    for (auto [key, field] : {std::pair{"performanceCores", &s.performanceCores},
                              {"efficiencyCores", &s.efficiencyCores}}) {
        const QJsonValue v = o.value(QLatin1StringView(key));
        // An absent or null key leaves the optional empty, but a present value of the wrong type
        // is still an error.
        if (v.isUndefined() || v.isNull())
            continue;
        *field = readCount(v);
        if (!*field)
            return missing(key);
    }
    for (auto [key, field] : {std::pair{"memoryKind", &s.memoryKind},
                              {"storageKind", &s.storageKind},
                              {"kernel", &s.kernel}}) {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (v.isUndefined() || v.isNull())
            continue;
        if (!v.isString())
            return missing(key);
        *field = v.toString();
    }
    for (auto [key, field] : {std::pair{"memory", &s.memory}, {"storage", &s.storage}}) {
        const auto bytes = readBytes(o.value(QLatin1StringView(key)));
        if (!bytes)
            return missing(key);
        *field = *bytes;
    }
    return s;
}

QJsonObject MacSpecs::toJson() const
{
    QJsonObject o{{"model"_L1, model},
                  {"chip"_L1, chip},
                  {"cores"_L1, cores},
                  {"memory"_L1, writeBytes(memory)},
                  {"storage"_L1, writeBytes(storage)},
                  {"os"_L1, os}};
    // Unknown values are left out, not written as null; fromJson() reads both the same way.
    if (performanceCores)
        o.insert("performanceCores"_L1, *performanceCores);
    if (efficiencyCores)
        o.insert("efficiencyCores"_L1, *efficiencyCores);
    for (auto [key, field] : {std::pair{"memoryKind"_L1, &memoryKind},
                              {"storageKind"_L1, &storageKind},
                              {"kernel"_L1, &kernel}})
        if (*field)
            o.insert(key, **field);
    return o;
}
