#pragma once

#include "tabs/AgentsModel.h"
#include "tabs/TabParts.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class AgentFlowCard;
class CardGrid;

// The page of the agents tab: four tiles, the hand-off chains, a card per agent; the feed
// notice while "agents" supplies none.
class AgentsTab : public QWidget {
public:
    explicit AgentsTab(ViewEnv env, QWidget* parent = nullptr);
    void setModel(const AgentsModel::Model& model);
    void setWide(bool wide);
    CardGrid* grid() const { return cards; }

private:
    TabParts::Tiles tiles;
    Card* empty;
    QWidget* filler;
    AgentFlowCard* flow;
    CardGrid* cards;
};
