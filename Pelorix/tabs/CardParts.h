#pragma once

#include "common/Level.h"

#include <QList>
#include <QString>

#include <optional>

// The plain values a card model hands to its painter: what a meter, a list row or a tile
// shows, already formatted. The painter only draws them.

struct MeterModel {
    QString label;
    double value = 0; // filled share, 0 to 1 (drawn clamped)
    QString text;
    double warnAt = 0.85;
    std::optional<Level> level; // absent: bad from warnAt up, else ok

    bool operator==(const MeterModel&) const = default;
};

struct RowModel {
    QString id; // identity of the item, so a redraw keeps the row
    Level level = Level::ok;
    QString title;
    std::optional<QString> subtitle;
    QString value;

    bool operator==(const RowModel&) const = default;
};

struct TileModel {
    QString title;
    QString value;
    QString sub;
    Level level = Level::ok;
    std::optional<QString> icon;

    bool operator==(const TileModel&) const = default;
};

struct SparkModel {
    QString label;
    QList<double> values;
    double minSpan = 10;
    QString unit;

    bool operator==(const SparkModel&) const = default;
};

namespace CardText {

constexpr quint64 GiB = quint64(1) << 30;

// Bytes in GiB with the given digits, ties to even, decimal comma: 14.5 GiB at 0 is "14".
QString gib(quint64 bytes, int digits);
// A percentage with its fraction dropped: 41.9 gives "41".
QString wholePercent(double percent);
// value / total, 0 when the total is 0.
double share(quint64 value, quint64 total);

} // namespace CardText
