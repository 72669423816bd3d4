/*
 * Turns one sample of the Mac into the finished strings, shares and levels of the card. Without a
 * sample the model stays at its defaults, still waiting; with one, build fills it in a single
 * pass, the disk and power tiles coming from helpers that cope with an empty disk list or an
 * unknown charge. Shares are fractions, which widths turns into pixels for the bar.
 */
#include "tabs/MacCardModel.h"

#include "common/Formatters.h"
#include "common/Text.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using CardText::gib;

namespace {

// The 1-minute (index 0) or 15-minute (index 2) load; a short list reads as 0.
double loadAt(const MacSnapshot& mac, qsizetype index)
{
    return index < mac.load.size() ? mac.load[index] : 0.0;
}

TileModel diskTile(const QList<DiskInfo>& disks)
{
    TileModel tile{u"Диск свободен"_s, u"—"_s, QString(), Level::ok, QString()};
    if (disks.isEmpty())
        return tile;
    // The first disk of the list stands for all; the others are not shown or added up.
    const DiskInfo& disk = disks.first();
    tile.value = gib(disk.free, 0) + u" ГБ"_s;
    tile.sub = u"из "_s + gib(disk.total, 0) + u" ГБ"_s;
    // The level reads the exact bytes; the figure is rounded.
    if (disk.free < 15 * CardText::GiB)
        tile.level = Level::bad;
    else if (disk.free < 30 * CardText::GiB)
        tile.level = Level::warn;
    return tile;
}

TileModel powerTile(const PowerInfo& power)
{
    QString sub = power.onAC ? u"сеть"_s : u"батарея"_s;
    if (power.charging)
        sub += u" · заряд"_s;
    return {u"Питание"_s, power.percent ? QString::number(*power.percent) + u"%"_s : u"—"_s, sub,
            Level::ok, QString()};
}

} // namespace

QString processNoun(qint64 count)
{
    return Text::plural(count, u"процесс"_s, u"процесса"_s, u"процессов"_s);
}

MacCardModel MacCardModel::build(const std::optional<MacSnapshot>& mac,
                                 const QList<double>& memorySeries)
{
    MacCardModel model;
    if (!mac)
        return model;
    const MemoryInfo& m = mac->memory;
    model.waiting = false;
    model.trailing = u"работает "_s + longDurationText(mac->uptime);
    model.usedBytes = m.used();
    model.used = gib(m.used(), 1);
    model.total = u"из "_s + gib(m.total, 0) + u" ГБ"_s;
    model.stats = {
        {u"Давление памяти"_s, m.pressure()},
        {u"Свободно"_s, QString::number(m.freePercent) + u"%"_s},
        {u"Подкачка"_s, gib(m.swapUsed, 1) + u" из "_s + gib(m.swapTotal, 0) + u" ГБ"_s},
    };
    // A total of 0 counts as 1 byte, which keeps the divisions below finite.
    const double t = double(std::max<quint64>(m.total, 1));
    model.usedShare = std::min(double(m.used()) / t, 1.0);
    model.parts = {
        {Segment::apps, double(m.app) / t, u"Приложения"_s},
        {Segment::system, double(m.wired) / t, u"Системная"_s},
        {Segment::compressed, double(m.compressed) / t, u"Сжатая"_s},
        {Segment::cache, double(m.cached) / t, u"Кэш файлов"_s},
    };
    model.memory = {u"Память за сутки"_s, memorySeries, 10, u"%"_s};

    // The first application sets the scale, so the shares stay within 1 as long as the list comes
    // largest first. An empty list or a zero size gives 1, again to avoid dividing by zero.
    const double largest =
        double(std::max<quint64>(mac->apps.isEmpty() ? 1 : mac->apps.first().rss, 1));
    for (const AppUsage& app : mac->apps)
        model.apps.append(
            {app.name,
             app.count >= 2 ? QString::number(app.count) + u' ' + processNoun(app.count)
                            : QString(),
             bytesText(app.rss), Text::fixed(app.cpu, 1) + u"%"_s, double(app.rss) / largest});

    model.tiles = {
        {u"Нагрузка ЦП"_s, Text::fixed(loadAt(*mac, 0), 1),
         u"за 15 мин "_s + Text::fixed(loadAt(*mac, 2), 1), Level::ok, QString()},
        diskTile(mac->disks),
        powerTile(mac->power),
    };
    return model;
}

QList<double> MacCardModel::widths(const QList<Part>& parts, double width)
{
    QList<double> out;
    // The 2 taken off is the gap after the segment: in a bar 300 wide a share of 0.5 gives 148,
    // and one of 0.005 gives 1.5 − 2, raised to 0.
    for (const Part& part : parts)
        out.append(std::max(width * part.share - 2, 0.0));
    return out;
}
