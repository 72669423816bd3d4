#include "tabs/AgentsTab.h"

#include "PageShots.h"
#include "demo/DemoData.h"
#include "ui/CardGrid.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AgentsTab, RendersTheDemoAgents)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto model = AgentsModel::build(DemoData::extras(now).agents, now);
    PageShots::renderAll(u"agents"_s, [&](ViewEnv env) {
        auto* page = new AgentsTab(env);
        page->setModel(model);
        return page;
    }, 1100);
    PageShots::renderAll(u"agents-empty"_s, [&](ViewEnv env) {
        auto* page = new AgentsTab(env);
        page->setModel(AgentsModel::build({}, now));
        return page;
    });
}

TEST(AgentsTab, GridColumnsFollowTheWidth)
{
    const QDateTime now = QDateTime::currentDateTime();
    auto agents = DemoData::extras(now).agents;
    AgentsTab narrow(ViewEnv{false, true});
    narrow.setModel(AgentsModel::build(agents.mid(0, 3), now));
    EXPECT_EQ(narrow.grid()->shownColumns(), 2);
    AgentsTab wide(ViewEnv{true, true});
    wide.setModel(AgentsModel::build(agents.mid(0, 3), now));
    EXPECT_EQ(wide.grid()->shownColumns(), 3);
    wide.setModel(AgentsModel::build(agents.mid(0, 6), now));
    EXPECT_EQ(wide.grid()->shownColumns(), 4);
}
