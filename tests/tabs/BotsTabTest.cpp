/*
 * Draws the bots page from demo data and from an empty fleet, then checks that a screen reader
 * hears the texts the model holds. The expected texts are collected from the same model the page
 * is given, so wording is not checked here, only that nothing shown goes unheard. The last test
 * checks that the card grid has two columns on a wide page and one on a narrow one.
 */
#include "tabs/BotsTab.h"

#include "PageShots.h"
#include "demo/DemoData.h"
#include "ui/CardGrid.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(BotsTab, RendersTheDemoBots)
{
    // One moment is taken for the demo data and the models, so their ages agree with each other.
    const QDateTime now = QDateTime::currentDateTime();
    const ModuleExtras extras = DemoData::extras(now);
    FleetSnapshot fleet = DemoData::fleet(now);
    // Adds a bot that is down, so the offline card is drawn and heard whatever the demo fleet
    // holds.
    fleet.bots.append({u"Бот-магазин"_s, u"shop-bot"_s, false, u"failed"_s, now.addSecs(-7200)});
    PageShots::renderAll(u"bots"_s, [&](ViewEnv env) {
        auto* page = new BotsTab(env);
        // The layout flag goes to the model as well as to the page, since the model's ratio
        // depends on it.
        page->setModel(BotsModel::build(fleet, false, nullptr, std::nullopt, extras.botLogs, extras.scripts, {}, env.wide, now));
        return page;
    });
    PageShots::renderAll(u"bots-empty"_s, [&](ViewEnv env) {
        auto* page = new BotsTab(env);
        page->setModel(BotsModel::build(FleetSnapshot(), false, nullptr, std::nullopt, {}, {}, {}, env.wide, now));
        return page;
    });

    // A reader hears the tiles, each bot's card and each script's row.
    const auto model =
        BotsModel::build(fleet, false, nullptr, std::nullopt, extras.botLogs, extras.scripts, {}, true, now);
    QStringList shown = PageShots::texts(model.tiles);
    for (const auto& bot : model.bots)
        shown << bot.name << bot.unit << bot.pill << bot.activity;
    for (const auto& script : model.scripts)
        shown << script.row.title << script.row.subtitle.value_or(QString()) << script.row.value
              << script.detail.value_or(QString());
    // If the model lost its bots or scripts, the loops above would add nothing and the check below
    // would pass without testing them.
    EXPECT_EQ(model.bots.size(), fleet.bots.size());
    EXPECT_FALSE(model.scripts.isEmpty());
    PageShots::expectHeard(PageShots::heard([&](ViewEnv env) {
                               auto* page = new BotsTab(env);
                               page->setModel(model);
                               return page;
                           }),
                           shown);
    const auto empty =
        BotsModel::build(FleetSnapshot(), false, nullptr, std::nullopt, {}, {}, {}, true, now);
    PageShots::expectHeard(PageShots::heard([&](ViewEnv env) {
                               auto* page = new BotsTab(env);
                               page->setModel(empty);
                               return page;
                           }),
                           {empty.botsEmpty});
}

TEST(BotsTab, GridColumnsFollowTheWidth)
{
    const QDateTime now = QDateTime::currentDateTime();
    FleetSnapshot fleet = DemoData::fleet(now);
    // Two bots are enough to fill both columns of the wide grid.
    fleet.bots = fleet.bots.mid(0, 2);
    BotsTab wide(ViewEnv{true, true});
    wide.setModel(BotsModel::build(fleet, false, nullptr, std::nullopt, {}, {}, {}, true, now));
    EXPECT_EQ(wide.grid()->shownColumns(), 2);
    // The same two bots with the wide flag off, both in the page and in the model.
    BotsTab narrow(ViewEnv{false, true});
    narrow.setModel(BotsModel::build(fleet, false, nullptr, std::nullopt, {}, {}, {}, false, now));
    EXPECT_EQ(narrow.grid()->shownColumns(), 1);
}
