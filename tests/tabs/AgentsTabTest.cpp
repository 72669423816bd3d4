/*
 * Builds the agents page from the demo data and from an empty list, renders both, and checks the
 * texts a screen reader gets and the grid's column count. The expected texts are gathered from the
 * same model the page is given, so a change in the demo data needs no change here.
 */
#include "tabs/AgentsTab.h"

#include "PageShots.h"
#include "ui/FeedEmpty.h"
#include "demo/DemoData.h"
#include "ui/CardGrid.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AgentsTab, RendersTheDemoAgents)
{
    // One moment serves both the data and the model, so elapsed times agree between them.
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

    // A reader hears the tiles, each link of the chains and each card's texts.
    QStringList shown = PageShots::texts(model.tiles);
    for (const auto& chain : model.chains)
        for (const auto& chip : chain)
            shown << chip.name + u' ' + chip.status;
    for (const auto& card : model.cards)
        shown << card.name << card.subline << card.pill << card.task << card.percent
              << card.since.value_or(QString());
    // Keeps the comparison below from passing on a demo feed with hardly any cards.
    EXPECT_GE(model.cards.size(), 8);
    PageShots::expectHeard(PageShots::heard([&](ViewEnv env) {
                               auto* page = new AgentsTab(env);
                               page->setModel(model);
                               return page;
                           }),
                           shown);
    const auto empty = AgentsModel::build({}, now);
    // Stops the test here, as the notice is dereferenced below.
    ASSERT_TRUE(empty.notice);
    PageShots::expectHeard(PageShots::heard([&](ViewEnv env) {
                               auto* page = new AgentsTab(env);
                               page->setModel(empty);
                               return page;
                           }),
                           {FeedEmpty::headline(empty.notice->what)});
}

TEST(AgentsTab, GridColumnsFollowTheWidth)
{
    const QDateTime now = QDateTime::currentDateTime();
    auto agents = DemoData::extras(now).agents;
    // The two pages differ only in the first ViewEnv flag: the same three cards take 2 columns
    // here and 3 on the other.
    AgentsTab narrow(ViewEnv{false, true});
    narrow.setModel(AgentsModel::build(agents.mid(0, 3), now));
    EXPECT_EQ(narrow.grid()->shownColumns(), 2);
    AgentsTab wide(ViewEnv{true, true});
    wide.setModel(AgentsModel::build(agents.mid(0, 3), now));
    EXPECT_EQ(wide.grid()->shownColumns(), 3);
    // The page already in use recounts its columns for a new model: six cards take 4.
    wide.setModel(AgentsModel::build(agents.mid(0, 6), now));
    EXPECT_EQ(wide.grid()->shownColumns(), 4);
}
