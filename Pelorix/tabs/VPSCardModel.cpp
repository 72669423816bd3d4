/*
 * Turns the latest server snapshot, the last error and the loaded configuration into the texts,
 * fractions and levels of a card. build fills the title, error and menu first, stops there when no
 * snapshot exists, and otherwise adds the statistics, taking age wording and thresholds from the
 * helpers above it. The current time is passed in, and nothing is kept between calls.
 */
#include "tabs/VPSCardModel.h"

#include "common/Formatters.h"
#include "common/Text.h"
#include "tabs/CPUCardModel.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using CardText::gib;
using CardText::share;

QString VPSCardModel::snapshotAge(const QDateTime& generatedAt, const QDateTime& now)
{
    // A snapshot stamped ahead of this clock counts as 0 seconds old rather than negative. Minutes
    // are cut, not rounded: 179 seconds give 2.
    const qint64 n = std::max<qint64>(generatedAt.secsTo(now), 0);
    if (n <= 119)
        return QString::number(n) + u" с"_s;
    return QString::number(n / 60) + u" мин"_s;
}

Level VPSCardModel::diskLevel(quint64 used, quint64 total)
{
    // Capping used at total keeps the unsigned subtraction from wrapping. A total of 0 is bad by
    // the first test, so the division below never meets it. With 100 GiB, 7 free is bad (under
    // 2^33 bytes), 15 free is warn, 25 free is ok.
    const quint64 free = total - std::min(used, total);
    if (used >= total || free < (quint64(1) << 33))
        return Level::bad;
    if (double(free) / double(total) < 0.2)
        return Level::warn;
    return Level::ok;
}

Level VPSCardModel::swapLevel(quint64 used, quint64 total)
{
    // No swap at all is ok and skips the division; exactly half used is still ok.
    return total > 0 && double(used) / double(total) > 0.5 ? Level::warn : Level::ok;
}

VPSCardModel VPSCardModel::build(const Input& in, const QDateTime& now)
{
    VPSCardModel model;
    const bool stale = in.error && in.vps;
    model.title = in.vps ? in.vps->name : u"Сервер"_s;
    if (in.error)
        model.error =
            u"SSH: "_s + *in.error + (in.vps ? u" — показан прошлый снимок"_s : QString());
    // Filled before the early return, so the menu works even when no snapshot has arrived; the
    // address then falls back to the ssh target.
    if (in.config) {
        model.menu = true;
        model.sshTarget = in.config->vps.ssh;
        model.sshKey = in.config->vps.key;
        model.address = in.vps ? in.vps->ip : in.config->vps.ssh;
    }
    if (!in.vps) {
        model.body = in.error ? Body::nothing : Body::connecting;
        return model;
    }
    const VPSInfo& v = *in.vps;
    model.body = Body::stats;
    model.dim = stale;
    // After an error the age counts from the fetch, if its time is known, otherwise from the
    // snapshot's own stamp.
    if (stale && in.fetchedAt)
        model.trailing = Text::dotJoined({v.ip, dataAgeText(double(in.fetchedAt->msecsTo(now)) / 1000)});
    else
        model.trailing = Text::dotJoined({v.ip, snapshotAge(v.generatedAt, now) + u" назад"_s});

    const quint64 free = v.diskTotal - std::min(v.diskUsed, v.diskTotal);
    model.meters = {
        {u"cpu"_s, u"Процессор"_s, v.cpuPercent / 100,
         Text::fixed(v.cpuPercent, 1) + u"% · "_s + QString::number(v.cpuCount) + u' ' +
             coreNoun(v.cpuCount),
         0.85, std::nullopt},
        {u"mem"_s, u"Память"_s, share(v.ramUsed, v.ramTotal),
         gib(v.ramUsed, 1) + u" из "_s + gib(v.ramTotal, 1) + u" ГБ"_s, 0.85, std::nullopt},
        {u"swap"_s, u"Подкачка"_s, share(v.swapUsed, v.swapTotal),
         gib(v.swapUsed, 1) + u" из "_s + gib(v.swapTotal, 1) + u" ГБ"_s, 0.85,
         swapLevel(v.swapUsed, v.swapTotal)},
        {u"disk"_s, u"Диск"_s, share(v.diskUsed, v.diskTotal),
         u"свободно "_s + gib(free, 1) + u" из "_s + gib(v.diskTotal, 1) + u" ГБ"_s, 0.85,
         diskLevel(v.diskUsed, v.diskTotal)},
    };
    model.sparks = {{u"ЦП за сутки"_s, in.sparks.value(u"vps.cpu"_s), 10, u"%"_s},
                    {u"Память за сутки"_s, in.sparks.value(u"vps.mem"_s), 10, u"%"_s}};
    model.logins = u"Чужих входов по SSH за час: "_s + QString::number(v.sshFailedLastHour);
    if (v.sshBanned)
        model.logins += u" · в бане: "_s + QString::number(*v.sshBanned);
    model.logins += u" · работает "_s + longDurationText(v.uptime);
    for (const ServiceState& s : v.services) {
        QString value;
        // A failed unit shows its state even if it also restarted; a healthy one shows restarts
        // from 1 up, else an empty value.
        if (!s.ok)
            value = s.state;
        else if (s.restarts >= 1)
            value = u"↻ "_s + QString::number(s.restarts);
        model.services.append({s.ok ? Level::ok : Level::bad, s.unit, std::nullopt, value});
    }
    return model;
}
