#pragma once

#include <QHashFunctions>

#include <optional>

// Severity of anything that can be fine, worth a look or broken. Scoped enumerations
// compare by value, so ok < warn < bad and the worst of several is their maximum.
enum class Level { ok = 0, warn = 1, bad = 2 };

// 0, 1 and 2 give their level; any other integer gives none.
constexpr std::optional<Level> levelFromRaw(qint64 raw)
{
    if (raw >= 0 && raw <= 2)
        return Level(raw);
    return std::nullopt;
}

constexpr int rawValue(Level level)
{
    return int(level);
}

inline size_t qHash(Level level, size_t seed = 0) noexcept
{
    return qHash(rawValue(level), seed);
}
