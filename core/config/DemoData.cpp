/*
 * Supplies sample readings built from constants and arithmetic, with no file, network or system
 * access. Functions that report times take now from the caller and offset from it, so equal
 * arguments give equal results. sparks() draws its curves with wave() and takes its site keys from
 * sites(), so an edit to that list also changes the series.
 */
#include "config/DemoData.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The 64-bit type keeps products such as 16 * GiB, which is 17179869184, from overflowing 32 bits.
constexpr quint64 MiB = quint64(1) << 20;
constexpr quint64 GiB = quint64(1) << 30;
constexpr qint64 day = 86'400;

// Placeholder hosts under a reserved example domain, the same in every member.
const QString nodeHosts[] = {u"nl.vpn.example.net"_s, u"de.vpn.example.net"_s,
                             u"main.example.net"_s};

} // namespace

namespace DemoData {

MacSnapshot mac()
{
    MacSnapshot snapshot;
    // App, wired and compressed add up to 12040 MiB, and cached brings that to 14288, which stays
    // below the 16384 MiB total. Keep the parts within the total when changing one.
    snapshot.memory = {.total = 16 * GiB,
                       .app = 7468 * MiB,
                       .wired = 2648 * MiB,
                       .compressed = 1924 * MiB,
                       .cached = 2248 * MiB,
                       .swapTotal = 4096 * MiB,
                       .swapUsed = 1024 * MiB,
                       .freePercent = 38};
    // Listed in falling order of memory; the sizes sum to 5992 MiB, which fits in the 7468 MiB of
    // app memory above.
    snapshot.apps = {
        {u"Xcode"_s, 2148 * MiB, 34.2, 6},  {u"Safari"_s, 1424 * MiB, 8.1, 22},
        {u"Telegram"_s, 610 * MiB, 1.4, 3}, {u"Музыка"_s, 420 * MiB, 0.9, 2},
        {u"Заметки"_s, 310 * MiB, 0.2, 2},  {u"Finder"_s, 240 * MiB, 0.3, 1},
        {u"Почта"_s, 220 * MiB, 0.4, 3},    {u"Календарь"_s, 180 * MiB, 0.1, 2},
        {u"Терминал"_s, 150 * MiB, 0.6, 2}, {u"Просмотр"_s, 120 * MiB, 0.0, 1},
        {u"Фото"_s, 110 * MiB, 0.0, 2},     {u"Pelorix"_s, 60 * MiB, 1.2, 1},
    };
    snapshot.disks = {{u"MacBook"_s, u"/"_s, 460 * GiB, 182 * GiB},
                      {u"Внешний диск"_s, u"/Volumes/Demo"_s, 1000 * GiB, 410 * GiB}};
    snapshot.power = {.percent = 86, .onAC = true, .charging = true};
    snapshot.load = {3.1, 2.8, 2.4};
    snapshot.cpuCount = 10;
    // Seconds: 3 days and 5 hours.
    snapshot.uptime = 277'200;
    return snapshot;
}

const QList<QString>& sites()
{
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const QList<QString> list{u"shop.example.org"_s, u"blog.example.org"_s,
                                     u"docs.example.org"_s, u"app.example.org"_s,
                                     u"status.example.org"_s};
    return list;
}

// The two copies are dated 7 and 26 hours before now.
QList<BackupStatus> localBackups(const QDateTime& now)
{
    // Unprefixed keys, unlike the real readers: the Store then lists the server copy first.
    return {{u"vault"_s, u"Архив на Mac"_s, now.addSecs(-25'200), Level::ok, u"успешно"_s},
            {u"tm"_s, u"Time Machine"_s, now.addSecs(-93'600), Level::ok, u"последняя копия"_s}};
}

QList<AILimit> ai(const QDateTime& now)
{
    // Takes the used share as a fraction, 0.34 for 34 percent, and the reset as seconds after now:
    // 9600 is 2 h 40 min, 345'600 is 4 days.
    const auto window = [&](const QString& label, double used, qint64 resetsIn) {
        return LimitWindow{label, used, now.addSecs(resetsIn), std::nullopt, false};
    };
    return {{u"Claude"_s,
             u"Max"_s,
             {window(u"5 часов"_s, 0.34, 9600), window(u"неделя"_s, 0.21, 345'600)},
             u"демо"_s,
             now},
            {u"Codex"_s,
             u"Plus"_s,
             {window(u"5 часов"_s, 0.12, 10'800), window(u"неделя"_s, 0.58, 172'800)},
             u"демо"_s,
             now}};
}

// Sums a slow sine, repeating about every 44 points, and a faster one of 0.3 times the amplitude,
// about every 14. Values stay within base ± 1.3 * amplitude: wave(81, 12, 1.4) cannot pass 96.6,
// so the percentages here remain under 100.
QList<double> wave(double base, double amplitude, double phase)
{
    QList<double> points;
    points.reserve(60);
    for (int i = 0; i < 60; ++i)
        points.append(base + amplitude * std::sin(phase + i / 7.0) +
                      0.3 * amplitude * std::sin(i / 2.3));
    return points;
}

QHash<QString, QList<double>> sparks()
{
    QHash<QString, QList<double>> series{
        {u"mac.mem"_s, wave(62, 8, 0)},
        {u"mac.cpu"_s, wave(28, 12, 0.5)},
        {u"vps.cpu"_s, wave(14, 6, 1)},
        {u"vps.mem"_s, wave(40, 3, 2)},
        {u"vpn."_s + nodeHosts[0], wave(64, 9, 0.3)},
        {u"vpn."_s + nodeHosts[1], wave(81, 12, 1.4)},
        {u"vpn."_s + nodeHosts[2], wave(58, 6, 2.2)},
    };
    for (qsizetype k = 0; k < sites().size(); ++k) {
        const QString prefix = u"site."_s + sites()[k];
        // Each site is set 37 higher than the one before and shifted in phase, so the curves
        // differ: the third is centred on 254.
        series.insert(prefix + u".ms"_s, wave(180 + 37.0 * k, 30, double(k)));
        QList<double> up(60, 1.0);
        if (k == 2) // the third site was down for three minutes
            up[20] = up[21] = up[22] = 0.0;
        series.insert(prefix + u".up"_s, up);
    }
    return series;
}

} // namespace DemoData
