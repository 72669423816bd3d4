/*
 * Assembles the agents page and switches it between its cards and an empty notice. Both versions
 * live in one column and setModel toggles their visibility; the store constructor builds the page
 * through the other one, then feeds it a fresh model on each change.
 */
#include "tabs/AgentsTab.h"

#include "tabs/AgentCard.h"
#include "tabs/AgentFlowCard.h"
#include "tabs/KeyedRows.h"
#include "ui/CardGrid.h"
#include "ui/FeedEmpty.h"
#include "ui/TileRow.h"

#include "store/Store.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AgentsTab::AgentsTab(ViewEnv env, QWidget* parent)
    : QWidget(parent), empty(new Card(false, 22)), filler(new QWidget), flow(new AgentFlowCard),
      cards(new CardGrid(4, env))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(tiles.make());
    empty->body()->addWidget(new FeedEmpty(u"агенты и их задачи"_s, u"agents"_s));
    column->addWidget(empty);
    // The filler and the card grid have equal stretch and are never visible together, so one of
    // them takes up the spare height in either state.
    filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(filler, 1);
    column->addWidget(flow);
    column->addWidget(cards, 1);
}

void AgentsTab::setModel(const AgentsModel::Model& model)
{
    tiles.set(model.tiles);
    const bool none = model.notice.has_value();
    empty->setVisible(none);
    filler->setVisible(none);
    flow->setVisible(!none);
    cards->setVisible(!none);
    flow->setChains(model.chains);
    // The update callback refers to model by reference, so it is valid only during this call.
    cards->setCells(
        TabParts::keysOf(model.cards), [](qsizetype) { return new AgentCard; },
        [&](QWidget* w, qsizetype i) { static_cast<AgentCard*>(w)->setModel(model.cards[i]); });
}

AgentsTab::AgentsTab(Store& store, ViewEnv env, QWidget* parent) : AgentsTab(env, parent)
{
    // The callback holds a reference to the store, which must therefore outlive the page.
    TabParts::follow(store, this, [this, &store] {
        setModel(AgentsModel::build(store.extras().agents, store.now()));
    });
}
