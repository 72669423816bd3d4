#pragma once

#include "collectors/MacSnapshot.h"
#include "tabs/CardParts.h"

#include <QList>
#include <QString>

#include <optional>

// The Mac's CPU load: meters, the day's history and, in the full form, the top five
// applications by CPU.
struct CPUCardModel {
    QString trailing; // "10 ядер"
    bool waiting = true;
    bool compact = false;
    QList<MeterModel> meters; // one minute; fifteen minutes unless compact
    SparkModel history;
    QList<RowModel> top; // empty when compact

    bool operator==(const CPUCardModel&) const = default;

    static CPUCardModel build(const std::optional<MacSnapshot>& mac, const QList<double>& cpuSeries,
                              bool compact);
    // "42% · 3,40" for a load of 3.4 on 8 cores.
    static MeterModel loadMeter(const QString& label, double load, qint64 cpuCount);
};

// "ядро", "ядра", "ядер" after a core count.
QString coreNoun(qint64 count);
