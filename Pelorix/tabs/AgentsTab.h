#pragma once

#include "tabs/AgentsModel.h"
#include "tabs/TabParts.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class AgentFlowCard;
class CardGrid;

// The page of the agents tab: four tiles, the hand-off chains, a card per agent; the feed
// notice while "agents" supplies none.
class Store;

class AgentsTab : public QWidget {
public:
    // Follows the Store: the page rebuilds its model on every change, in place.
    AgentsTab(Store& store, ViewEnv env, QWidget* parent = nullptr);
    // Shows what it is given; for pictures and tests.
    explicit AgentsTab(ViewEnv env, QWidget* parent = nullptr);
    void setModel(const AgentsModel::Model& model);
    CardGrid* grid() const { return cards; }

private:
    TabParts::Tiles tiles;
    Card* empty;
    QWidget* filler;
    AgentFlowCard* flow;
    CardGrid* cards;
};
