#include "tabs/BotsTab.h"

#include "PageShots.h"
#include "demo/DemoData.h"
#include "ui/CardGrid.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(BotsTab, RendersTheDemoBots)
{
    const QDateTime now = QDateTime::currentDateTime();
    const ModuleExtras extras = DemoData::extras(now);
    FleetSnapshot fleet = DemoData::fleet(now);
    fleet.bots.append({u"Бот-магазин"_s, u"shop-bot"_s, false, u"failed"_s, now.addSecs(-7200)});
    PageShots::renderAll(u"bots"_s, [&](ViewEnv env) {
        auto* page = new BotsTab(env);
        page->setModel(BotsModel::build(fleet, false, nullptr, std::nullopt, extras.botLogs, extras.scripts, {}, env.wide, now));
        return page;
    });
    PageShots::renderAll(u"bots-empty"_s, [&](ViewEnv env) {
        auto* page = new BotsTab(env);
        page->setModel(BotsModel::build(FleetSnapshot(), false, nullptr, std::nullopt, {}, {}, {}, env.wide, now));
        return page;
    });
}

TEST(BotsTab, GridColumnsFollowTheWidth)
{
    const QDateTime now = QDateTime::currentDateTime();
    FleetSnapshot fleet = DemoData::fleet(now);
    fleet.bots = fleet.bots.mid(0, 2);
    BotsTab wide(ViewEnv{true, true});
    wide.setModel(BotsModel::build(fleet, false, nullptr, std::nullopt, {}, {}, {}, true, now));
    EXPECT_EQ(wide.grid()->shownColumns(), 2);
    BotsTab narrow(ViewEnv{false, true});
    narrow.setModel(BotsModel::build(fleet, false, nullptr, std::nullopt, {}, {}, {}, false, now));
    EXPECT_EQ(narrow.grid()->shownColumns(), 1);
}
