/*
 * Turns the fleet read, the configuration, the bot logs, the script jobs and the raised issues
 * into the values the bots tab shows. One pass over the bots makes their cards and gathers the
 * active count and the latest activity, a second over the scripts makes rows and counts passes,
 * and the tiles are put together last from those totals. Nothing is kept between calls, and the
 * current time comes in as an argument, so equal input gives an equal model.
 */
#include "tabs/BotsModel.h"

#include "common/Formatters.h"
#include "common/Text.h"
#include "tabs/CardParts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace BotsModel {

Model build(const FleetSnapshot& fleet, bool stale, const AppConfig* config,
            const std::optional<QString>& vpsError, const QHash<QString, QList<LogLine>>& botLogs,
            const QList<ScriptJob>& scripts, const QList<Issue>& issues, bool wide,
            const QDateTime& now)
{
    Model model;
    model.dim = stale;
    model.ratio = wide ? 0.68 : 0.58;

    qsizetype active = 0;
    std::optional<QDateTime> latest;
    // The unit is both the card's id and the key of its log lines; a bot without an entry in
    // botLogs gets an empty list. A bot with no known activity leaves `latest` as it was, and if
    // none has one the tile shows a dash.
    for (const BotState& bot : fleet.bots) {
        active += bot.active;
        if (bot.lastActivity && (!latest || *bot.lastActivity > *latest))
            latest = bot.lastActivity;
        Bot card{bot.unit,
                 bot.name,
                 bot.unit,
                 bot.active ? u"online"_s : u"offline"_s,
                 bot.active ? Level::ok : Level::bad,
                 QString(),
                 botLogs.value(bot.unit)};
        // A stopped bot shows its reported state in place of an activity time, even when that time
        // is known.
        if (!bot.active)
            card.activity = bot.state;
        else
            card.activity = bot.lastActivity ? agoText(*bot.lastActivity, now) : u"работает"_s;
        model.bots.append(card);
    }
    // A read that came back without the configured bots is an outage, not an empty
    // configuration.
    const qsizetype configured =
        config ? config->effectiveBots().size() + config->effectiveDocker().size() : 0;
    // Needs all three: a finished read, no bots in it, and at least one configured. Before the
    // first read, or with no configuration, this stays false.
    const bool unanswered = fleet.loaded && fleet.bots.isEmpty() && configured > 0;
    if (fleet.bots.isEmpty()) {
        if (!fleet.loaded)
            model.botsEmpty = u"Опрашиваю сервер…"_s;
        else if (unanswered)
            model.botsEmpty = CardText::unreported(u"ботах"_s, vpsError);
        else
            model.botsEmpty = u"Ботов нет в config.json"_s;
    }

    if (scripts.isEmpty())
        model.scriptsNotice = FeedNotice{u"скрипты launchd / cron"_s, u"scripts"_s};
    qsizetype passed = 0;
    // With three jobs of which one failed, `passed` is 2: the tile reads "2 из 3" and warns. With
    // no jobs, 0 < 0 is false, so the tile stays ok and shows a dash.
    for (const ScriptJob& job : scripts) {
        passed += job.ok;
        Script row{job.id(),
                   {job.ok ? Level::ok : Level::warn, job.name, Text::dotJoined({job.host, job.schedule}),
                    job.lastRun ? agoText(*job.lastRun, now) : u"—"_s},
                   std::nullopt};
        if (!job.ok)
            row.detail = job.detail;
        model.scripts.append(row);
    }

    // The tile is coloured by the bot issues the Store raised, so it never reads bad beside a
    // tab whose dot says otherwise. Bots the server did not report have no state to count:
    // the outage is the VPS read's, and its issue stands on the Servers tab.
    Level botsLevel = Level::ok;
    // Keeps the highest level among the bot issues, which relies on worse levels comparing
    // greater. Issues with other key prefixes don't count, and with no bot issue the tile is ok.
    for (const Issue& issue : issues)
        if (issue.key.startsWith(u"bot."))
            botsLevel = std::max(botsLevel, issue.level);
    model.tiles = {
        unanswered ? TileModel{u"Ботов в сети"_s, u"—"_s, u"сервер не сообщил о них"_s, botsLevel,
                               u"paperplane"_s}
                   : TileModel{u"Ботов в сети"_s,
                               QString::number(active) + u" из "_s +
                                   QString::number(fleet.bots.size()),
                               u"службы и контейнеры"_s, botsLevel, u"paperplane"_s},
        {u"Последняя активность"_s, latest ? agoText(*latest, now) : u"—"_s, u"по журналам"_s,
         Level::ok, u"clock"_s},
        {u"Скрипты"_s,
         scripts.isEmpty() ? u"—"_s
                           : QString::number(passed) + u" из "_s + QString::number(scripts.size()),
         scripts.isEmpty() ? u"лента scripts не подключена"_s : u"прошли последний запуск"_s,
         passed < scripts.size() ? Level::warn : Level::ok, u"terminal"_s},
    };
    return model;
}

} // namespace BotsModel
