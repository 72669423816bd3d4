#include "tabs/BotsModel.h"

#include "common/Formatters.h"

using namespace Qt::StringLiterals;

namespace BotsModel {

Model build(const FleetSnapshot& fleet, bool stale, const AppConfig* config,
            const std::optional<QString>& vpsError, const QHash<QString, QList<LogLine>>& botLogs,
            const QList<ScriptJob>& scripts, bool wide, const QDateTime& now)
{
    Model model;
    model.dim = stale;
    model.ratio = wide ? 0.68 : 0.58;

    qsizetype active = 0;
    std::optional<QDateTime> latest;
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
        if (!bot.active)
            card.activity = bot.state;
        else
            card.activity = bot.lastActivity ? agoText(*bot.lastActivity, now) : u"работает"_s;
        model.bots.append(card);
    }
    // A read that came back without the configured bots is an outage, not an empty
    // configuration: the tile counts the bots that should be there.
    const qsizetype configured =
        config ? config->effectiveBots().size() + config->effectiveDocker().size() : 0;
    const bool unanswered = fleet.loaded && fleet.bots.isEmpty() && configured > 0;
    if (fleet.bots.isEmpty()) {
        if (!fleet.loaded)
            model.botsEmpty = u"Опрашиваю сервер…"_s;
        else if (unanswered)
            model.botsEmpty = u"Сервер не сообщил о ботах"_s +
                              (vpsError ? u" · SSH: "_s + *vpsError : QString());
        else
            model.botsEmpty = u"Ботов нет в config.json"_s;
    }

    if (scripts.isEmpty())
        model.scriptsNotice = FeedNotice{u"скрипты launchd / cron"_s, u"scripts"_s};
    qsizetype passed = 0;
    for (const ScriptJob& job : scripts) {
        passed += job.ok;
        Script row{job.id(),
                   {job.ok ? Level::ok : Level::warn, job.name, job.host + u" · "_s + job.schedule,
                    job.lastRun ? agoText(*job.lastRun, now) : u"—"_s},
                   std::nullopt};
        if (!job.ok)
            row.detail = job.detail;
        model.scripts.append(row);
    }

    const qsizetype bots = unanswered ? configured : fleet.bots.size();
    model.tiles = {
        {u"Ботов в сети"_s, QString::number(active) + u" из "_s + QString::number(bots),
         u"службы и контейнеры"_s, active == bots ? Level::ok : Level::bad, u"paperplane"_s},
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
