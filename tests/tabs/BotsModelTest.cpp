/*
 * Feeds BotsModel::build hand-made fleets, logs, script jobs and issues, and compares the texts,
 * levels and ratio that come back. fleetOf and job make the inputs, and the same fixed moment
 * stamps them and is passed to build, so an age such as "10 мин назад" comes out exactly. The
 * tiles are read by position: 0 counts the bots, 1 tells the latest activity, 2 counts the
 * scripts. Reordering them in the model therefore breaks these tests even when each text is still
 * right.
 */
#include "tabs/BotsModel.h"

#include "collectors/Print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Ages are differences from this moment, so the results do not depend on when the tests run.
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));

// A fleet that has been read. The loaded flag is what makes an empty list mean "no bots" and not
// "still asking the server".
FleetSnapshot fleetOf(QList<BotState> bots)
{
    FleetSnapshot fleet(now);
    fleet.bots = bots;
    fleet.loaded = true;
    return fleet;
}

// Host and schedule are fixed, so a row's subtitle is "Mac · ежедневно". Without lastRun the row
// shows a dash for the time.
ScriptJob job(const QString& name, bool ok, std::optional<QString> detail = std::nullopt,
              std::optional<QDateTime> lastRun = std::nullopt)
{
    return {name, u"Mac"_s, u"ежедневно"_s, lastRun, ok, detail};
}

} // namespace

TEST(BotsModel, UnitsAndContainersWithTheirStatesAndLogs)
{
    // Newest line first; the expected bot below holds this same list, so build must keep both the
    // order and the levels.
    const QList<LogLine> calendarLog = {{now.addSecs(-600), u"напоминание"_s, 0},
                                        {now.addSecs(-900), u"таймаут"_s, 1}};
    // The shop key is there with no lines and the notes unit has no key: both must end as an empty
    // log.
    const QHash<QString, QList<LogLine>> logs = {
        {u"calendar"_s, calendarLog},
        {u"Заметки"_s, {{now, u"по имени, не по юниту"_s, 0}}},
        {u"shop"_s, {}},
    };
    // The ages are 600 s and 60 s, hence "10 мин назад" for the first bot and one minute for the
    // last. The second has no time at all and falls back to a word.
    const auto fleet = fleetOf({
        {u"Календарь"_s, u"calendar"_s, true, u"active"_s, now.addSecs(-600)},
        {u"Заметки"_s, u"notes"_s, true, u"active"_s, std::nullopt},
        {u"Магазин"_s, u"shop"_s, false, u"exited (1)"_s, now.addSecs(-60)},
    });
    // The red of the bots tile comes from this issue, not from the bot being down.
    const QList<Issue> issues{{u"bot.shop"_s, u"бот Магазин: exited (1)"_s, Level::bad, {}}};
    const auto model =
        BotsModel::build(fleet, false, nullptr, std::nullopt, logs, {}, issues, true, now);
    // Stops here if the count is off, since the indexes below would run past the end of a shorter
    // list.
    ASSERT_EQ(model.bots.size(), 3);
    // Compares the whole bot at once; the unit stands in it twice, as the first field and as the
    // third.
    EXPECT_EQ(model.bots[0], (BotsModel::Bot{u"calendar"_s, u"Календарь"_s, u"calendar"_s,
                                             u"online"_s, Level::ok, u"10 мин назад"_s,
                                             calendarLog}));
    EXPECT_EQ(model.bots[1].activity, u"работает"_s);
    EXPECT_TRUE(model.bots[1].log.isEmpty()); // keyed by unit, never by name
    EXPECT_EQ(model.bots[2].pill, u"offline"_s);
    EXPECT_EQ(model.bots[2].pillLevel, Level::bad);
    EXPECT_EQ(model.bots[2].activity, u"exited (1)"_s); // the state, not the time
    EXPECT_TRUE(model.bots[2].log.isEmpty());

    // Two bots run and the shop is down, but the total still counts it.
    EXPECT_EQ(model.tiles[0].value, u"2 из 3"_s);
    EXPECT_EQ(model.tiles[0].level, Level::bad);
    // The latest activity counts a bot that is down too.
    EXPECT_EQ(model.tiles[1].value, u"1 мин назад"_s);
    // The wide layout was asked for by the last flag but one; with that flag false the ratio is
    // 0.58.
    EXPECT_EQ(model.ratio, 0.68);
    EXPECT_FALSE(model.dim);
}

TEST(BotsModel, EmptyAndStaleStates)
{
    // Nothing has been read yet: loaded is not set, as it would be by fleetOf.
    FleetSnapshot before;
    const auto waiting = BotsModel::build(before, false, nullptr, std::nullopt, {}, {}, {}, false, now);
    EXPECT_EQ(waiting.botsEmpty, u"Опрашиваю сервер…"_s);
    EXPECT_EQ(waiting.tiles[0].value, u"0 из 0"_s);
    // Zero of zero before the first read is not an alarm.
    EXPECT_EQ(waiting.tiles[0].level, Level::ok);
    EXPECT_EQ(waiting.tiles[1].value, u"—"_s);
    // With no jobs the tile shows a dash and not "0 из 0", which would read as a feed that
    // answered with nothing.
    EXPECT_EQ(waiting.tiles[2], (TileModel{u"Скрипты"_s, u"—"_s, u"лента scripts не подключена"_s,
                                           Level::ok, u"terminal"_s}));
    EXPECT_EQ(waiting.scriptsNotice, (FeedNotice{u"скрипты launchd / cron"_s, u"scripts"_s}));
    EXPECT_EQ(waiting.ratio, 0.58);

    // The second argument alone sets dim; the list is loaded and empty, so the text no longer says
    // that the server is being asked.
    const auto none = BotsModel::build(fleetOf({}), true, nullptr, std::nullopt, {}, {}, {}, true, now);
    EXPECT_EQ(none.botsEmpty, u"Ботов нет в config.json"_s);
    EXPECT_TRUE(none.dim);

    const auto all = BotsModel::build(
        fleetOf({{u"a"_s, u"a"_s, true, u"active"_s, std::nullopt}}), false, nullptr, std::nullopt,
        {}, {}, {}, true, now);
    EXPECT_EQ(all.tiles[0].value, u"1 из 1"_s);
    EXPECT_EQ(all.tiles[0].level, Level::ok);
}

// Bots in the configuration that the fleet read did not bring are an outage: the page says
// the server has not told about them, with the VPS's error as the Servers tab words it.
TEST(BotsModel, ConfiguredBotsTheServerDidNotReport)
{
    AppConfig none, two;
    // A bots section that is present but empty, as opposed to the null configuration of the first
    // case. Both must read as "no bots".
    none.bots = AppConfig::Bots{};
    // One bot in each of the two lists, so configured bots of either kind are present.
    two.bots = AppConfig::Bots{{{u"calendar.service"_s, u"Календарь"_s}},
                               QList<AppConfig::Bot>{{u"shop"_s, u"Магазин"_s}}};
    const FleetSnapshot answered = fleetOf({
        {u"Календарь"_s, u"calendar.service"_s, true, u"active"_s, std::nullopt},
        {u"Магазин"_s, u"shop"_s, false, u"exited"_s, std::nullopt},
    });
    // The initialiser belongs to timeout alone; noError stays empty.
    const std::optional<QString> noError, timeout = u"SSH не ответил"_s;
    const struct {
        const char* name;
        FleetSnapshot fleet;
        const AppConfig* config;
        // Refers to noError or timeout above, which have to outlive the table.
        const std::optional<QString>& error;
        QString empty, tile;
        Level level;
        // Cases that name no issues get an empty list, and their bots tile is expected to stay ok.
        QList<Issue> issues = {};
    } cases[] = {
        {"no configuration", fleetOf({}), nullptr, noError, u"Ботов нет в config.json"_s,
         u"0 из 0"_s, Level::ok},
        {"none configured", fleetOf({}), &none, timeout, u"Ботов нет в config.json"_s,
         u"0 из 0"_s, Level::ok},
        {"not read yet", FleetSnapshot(now), &two, timeout, u"Опрашиваю сервер…"_s, u"0 из 0"_s,
         Level::ok},
        // No bot issue is raised for bots nobody reported: the tile is not red either.
        {"no answer", fleetOf({}), &two, noError, u"Сервер не сообщил о ботах"_s, u"—"_s,
         Level::ok},
        {"an error", fleetOf({}), &two, timeout,
         u"Сервер не сообщил о ботах · SSH: SSH не ответил"_s, u"—"_s, Level::ok},
        {"an answer", answered, &two, timeout, QString(), u"1 из 2"_s, Level::bad,
         {{u"bot.shop"_s, u"бот Магазин: exited"_s, Level::bad, {}}}},
        // Only the bot issues colour it; a failed script is the scripts tile's.
        {"an answer, other issues", answered, &two, timeout, QString(), u"1 из 2"_s, Level::ok,
         {{u"script.x"_s, u"скрипт x: ошибка"_s, Level::warn, {}}}},
    };
    // The timeout is also passed where nothing is configured, not yet read or already answered,
    // and there it must not show. Only configured bots missing from a loaded fleet bring the error
    // into the text.
    for (const auto& c : cases) {
        const auto model =
            BotsModel::build(c.fleet, false, c.config, c.error, {}, {}, c.issues, true, now);
        EXPECT_EQ(model.botsEmpty, c.empty) << c.name;
        EXPECT_EQ(model.tiles[0].value, c.tile) << c.name;
        EXPECT_EQ(model.tiles[0].level, c.level) << c.name;
        // Configured bots that were not reported get no card of their own.
        EXPECT_EQ(model.bots.size(), c.fleet.bots.size()) << c.name;
    }
}

TEST(BotsModel, Scripts)
{
    // The four jobs pair success and failure with and without a detail. The issues list is empty,
    // so the tile's level has to come from the jobs themselves.
    const auto model = BotsModel::build(fleetOf({}), false, nullptr, std::nullopt, {},
        {job(u"a"_s, true, u"никогда не видно"_s, now.addSecs(-7200)),
         job(u"b"_s, false, u"код выхода 1"_s), job(u"c"_s, true), job(u"d"_s, false)},
        {}, true, now);
    // Jobs a and c succeeded, b and d failed: 2 of 4, and a single failure is enough for warn.
    EXPECT_EQ(model.tiles[2].value, u"2 из 4"_s);
    EXPECT_EQ(model.tiles[2].sub, u"прошли последний запуск"_s);
    EXPECT_EQ(model.tiles[2].level, Level::warn);
    EXPECT_FALSE(model.scriptsNotice);
    ASSERT_EQ(model.scripts.size(), 4);
    EXPECT_EQ(model.scripts[0].row,
              (RowModel{Level::ok, u"a"_s, u"Mac · ежедневно"_s, u"2 ч назад"_s}));
    // The detail of a successful run is dropped, although job a brings one.
    EXPECT_FALSE(model.scripts[0].detail);
    EXPECT_EQ(model.scripts[1].row.level, Level::warn);
    EXPECT_EQ(model.scripts[1].row.value, u"—"_s);
    EXPECT_EQ(model.scripts[1].detail, u"код выхода 1"_s);
    // A failed script without a detail stays without one; no text is made up for it.
    EXPECT_FALSE(model.scripts[3].detail);
}
