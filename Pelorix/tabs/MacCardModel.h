#pragma once

#include "collectors/MacSnapshot.h"
#include "tabs/CardParts.h"

#include <QList>
#include <QString>

#include <optional>

// What the Mac card shows of one sample: the memory figures and their composition, the
// applications by memory and the three tiles.
struct MacCardModel {
    // The four parts of the memory bar, in drawing order.
    enum class Segment { apps, system, compressed, cache };
    struct Part {
        Segment segment{};
        double share = 0; // bytes / max(total, 1)
        QString legend;

        bool operator==(const Part&) const = default;
    };
    struct Stat {
        QString label;
        QString value;

        bool operator==(const Stat&) const = default;
    };
    struct App {
        QString name;  // identity
        QString count; // "6 процессов", empty for a single process
        QString memory;
        QString cpu;
        double share = 0; // rss of the largest application = 1

        bool operator==(const App&) const = default;
    };

    QString trailing; // "работает 3 дн 4 ч", empty before the first sample
    bool waiting = true;
    QString used;  // "11,7"
    QString total; // "из 16 ГБ"
    QList<Stat> stats;
    QList<Part> parts;
    quint64 usedBytes = 0; // the bar animates when this changes
    double usedShare = 0;  // of the whole memory, the bar's value for a reader
    SparkModel memory;
    QList<App> apps;
    QList<TileModel> tiles;

    bool operator==(const MacCardModel&) const = default;

    static MacCardModel build(const std::optional<MacSnapshot>& mac,
                              const QList<double>& memorySeries);
    // Segment widths in a bar `width` wide: each max(width × share − 2, 0).
    static QList<double> widths(const QList<Part>& parts, double width);
};

// "процесс", "процесса", "процессов" after a count.
QString processNoun(qint64 count);
