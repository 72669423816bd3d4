#include "tabs/CPUCardModel.h"

#include "common/Formatters.h"
#include "common/Text.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

QString coreNoun(qint64 count)
{
    return Text::plural(count, u"ядро"_s, u"ядра"_s, u"ядер"_s);
}

MeterModel CPUCardModel::loadMeter(const QString& label, double load, qint64 cpuCount)
{
    const double value = load / double(std::max<qint64>(cpuCount, 1));
    // The figure is on the scale of the day's history, which stops at 100 % (a full bar): a
    // load above the cores shows as 100 % beside the load itself, never 520 % beside a flat
    // "100–100%".
    const qint64 percent = std::isfinite(value) ? qint64(std::min(value, 1.0) * 100) : 0;
    return {label, label,       value, QString::number(percent) + u"% · "_s + Text::fixed(load, 2),
            0.85,  std::nullopt};
}

CPUCardModel CPUCardModel::build(const std::optional<MacSnapshot>& mac,
                                 const QList<double>& cpuSeries, bool compact)
{
    CPUCardModel model;
    model.compact = compact;
    if (!mac)
        return model;
    model.waiting = false;
    model.trailing = QString::number(mac->cpuCount) + u' ' + coreNoun(mac->cpuCount);
    const auto load = [&](qsizetype i) { return i < mac->load.size() ? mac->load[i] : 0.0; };
    model.meters.append(loadMeter(u"За минуту"_s, load(0), mac->cpuCount));
    if (!compact)
        model.meters.append(loadMeter(u"За 15 минут"_s, load(2), mac->cpuCount));
    model.history = {u"Нагрузка за сутки"_s, cpuSeries, 10, u"%"_s};
    if (compact)
        return model;
    // Stable, so equal CPU keeps the snapshot's memory order.
    QList<AppUsage> apps = mac->apps;
    std::stable_sort(apps.begin(), apps.end(),
                     [](const AppUsage& a, const AppUsage& b) { return a.cpu > b.cpu; });
    for (const AppUsage& app : apps.first(std::min<qsizetype>(apps.size(), 5)))
        model.top.append(
            {Level::ok, app.name, bytesText(app.rss), Text::fixed(app.cpu, 1) + u"%"_s});
    return model;
}
