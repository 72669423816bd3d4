/*
 * Lets GoogleTest print these types as text, through overloads it finds by argument-dependent
 * lookup and therefore kept outside any test's namespace.
 */
#pragma once

#include "common/Level.h"

#include <QDateTime>
#include <QString>

#include <ostream>

// Readable failure messages for Qt values.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QDateTime& t, std::ostream* os)
{
    *os << t.toString(Qt::ISODateWithMs).toStdString();
}

inline void PrintTo(Level level, std::ostream* os)
{
    *os << (level == Level::ok ? "ok" : level == Level::warn ? "warn" : "bad");
}
