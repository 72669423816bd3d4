/*
 * Turns site probes, their history and the VPS certificates into the sites table and its four
 * tiles. A single pass over the sites builds the rows and at the same time gathers the working
 * count, response times, uptimes and the nearest certificate expiry. The tiles are then made from
 * these totals, so both views rest on the same data. Missing values become dashes.
 */
#include "tabs/SitesModel.h"

#include "collectors/Uptime.h"
#include "common/Formatters.h"
#include "common/Text.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace SitesModel {

QString uptimeText(double ratio)
{
    if (ratio >= 0.9995)
        return u"100%"_s;
    return Text::fixed(ratio * 100, ratio >= 0.99 ? 2 : 1) + u'%';
}

qint64 certDays(const QDateTime& expiry, const QDateTime& now)
{
    // Floor rather than a plain cast: 10 hours past is about -0.42 days, which a cast would turn
    // into 0, the same as a certificate that expires later today.
    return qint64(std::floor(double(now.msecsTo(expiry)) / 86'400'000.0));
}

std::optional<double> siteUptime(const QHash<QString, QList<double>>& sparks, const QString& host)
{
    // A host without a series yields an empty list, the same as one without samples.
    return Uptime::ratio(sparks.value(u"site."_s + host + u".up"_s));
}

Model build(const Input& in, const QDateTime& now)
{
    Model model;
    qsizetype working = 0;
    QList<qint64> times;
    QList<double> uptimes;
    std::optional<std::pair<qint64, QString>> nearest; // days and host

    for (const ProbeResult& site : in.sites) {
        Row row;
        row.id = site.id();
        row.host = site.host;
        row.dot = site.ok ? Level::ok : Level::bad;
        row.code = site.code ? QString::number(*site.code) : u"—"_s;
        row.codeTone = site.ok ? ColorRole::secondary : ColorRole::bad;
        // A dash means the site answered but no time is known; a failed probe says there was no
        // answer, even if it carries a time.
        if (site.ok)
            row.response = site.ms ? QString::number(*site.ms) + u" мс"_s : u"—"_s;
        else
            row.response = u"нет ответа"_s;
        row.responseTone = site.ok ? ColorRole::text : ColorRole::bad;
        row.spark = in.sparks.value(u"site."_s + site.host + u".ms"_s);

        if (const auto up = siteUptime(in.sparks, site.host)) {
            uptimes.append(*up);
            row.uptime = uptimeText(*up);
            // Warns below 0.99, the same limit at which uptimeText drops to one decimal.
            row.uptimeTone = *up < 0.99 ? ColorRole::warn : ColorRole::text;
        } else {
            row.uptime = u"—"_s;
            row.uptimeTone = ColorRole::muted;
        }

        // Stays empty without a snapshot or without a certificate for this host. Such a site shows
        // a dash and takes no part in the nearest expiry.
        std::optional<qint64> days;
        if (in.vps) {
            const auto expiry = in.vps->certificates.constFind(site.host);
            if (expiry != in.vps->certificates.cend())
                days = certDays(*expiry, now);
        }
        if (days) {
            row.cert = expiryText(*days);
            row.certTone = Palette::levelRole(certLevel(*days));
            // Of equal values the first site stays.
            if (!nearest || *days < nearest->first)
                nearest = std::pair{*days, site.host};
        } else {
            row.cert = u"—"_s;
            row.certTone = ColorRole::muted;
        }

        // Failed probes stay out of the average. A working site without a time counts as working
        // but not in the average.
        if (site.ok) {
            ++working;
            if (site.ms)
                times.append(*site.ms);
        }
        model.rows.append(row);
    }

    const qsizetype total = in.sites.size();
    // With no sites both counts are 0, so the tile reads "0 из 0" at level ok.
    model.tiles.append({u"Работают"_s,
                        QString::number(working) + u" из "_s + QString::number(total),
                        in.failLocally ? u"с Mac не открываются"_s : u"проверка с Mac"_s,
                        working == total ? Level::ok : Level::bad, u"globe"_s});

    TileModel response{u"Средний ответ"_s, u"—"_s, QString(), Level::ok, u"timer"_s};
    if (!times.isEmpty()) {
        qint64 sum = 0;
        qint64 slowest = times.first();
        for (qint64 ms : times) {
            sum += ms;
            slowest = std::max(slowest, ms);
        }
        // Integer division drops the fraction: 100 and 205 ms give 152. The list isn't empty here,
        // so the divisor is at least 1.
        response.value = QString::number(sum / times.size()) + u" мс"_s;
        response.sub = u"медленнее всех "_s + QString::number(slowest) + u" мс"_s;
    }
    model.tiles.append(response);

    TileModel uptime{u"Аптайм за сутки"_s, u"—"_s, u"по проверкам раз в минуту"_s, Level::ok,
                     u"chart.line.uptrend.xyaxis"_s};
    // Averages the sites' own ratios, so each site with samples weighs the same however many it
    // has.
    if (const auto mean = Uptime::ratio(uptimes))
        uptime.value = uptimeText(*mean);
    model.tiles.append(uptime);

    TileModel ssl{u"Ближайший SSL"_s, u"—"_s, QString(), Level::ok, u"lock"_s};
    if (nearest) {
        ssl.value = expiryText(nearest->first);
        ssl.sub = nearest->second;
        ssl.level = certLevel(nearest->first);
    }
    model.tiles.append(ssl);

    // Saying that there are no sites takes a loaded config; until then an empty table reads as
    // still checking.
    const bool noSites = in.config && in.config->sites.isEmpty();
    model.empty = noSites ? u"Сайтов нет в config.json"_s : u"Проверяю…"_s;
    if (in.failLocally)
        model.note =
            u"На сервере сайты работают — обрывается путь от этого Mac (провайдер или роутер)."_s;
    return model;
}

} // namespace SitesModel
