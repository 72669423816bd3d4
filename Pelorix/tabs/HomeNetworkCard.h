#pragma once

#include "tabs/RoutersModel.h"
#include "tabs/TabParts.h"
#include "ui/Surfaces.h"

class CardTitle;
class FeedEmpty;
class Label;
class StatusPill;

// The home router of the feed "network": name, internet state, uplink and three tiles.
class HomeNetworkCard : public Card {
public:
    explicit HomeNetworkCard(QWidget* parent = nullptr);
    void setModel(const RoutersModel::Home& model);

private:
    CardTitle* title;
    FeedEmpty* empty = nullptr;
    QWidget* content;
    Label* router;
    StatusPill* pill;
    Label* uplink;
    QList<StatTile*> tiles;
};
