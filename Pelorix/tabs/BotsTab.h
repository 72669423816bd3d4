#pragma once

#include "tabs/BotsModel.h"
#include "tabs/TabParts.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class CardGrid;
class Label;
class ScriptsCard;
class SplitColumns;

// The page of the bots tab: three tiles over a grid of bot cards and the scripts card.
class Store;

class BotsTab : public QWidget {
public:
    // Follows the Store: the page rebuilds its model on every change, in place.
    BotsTab(Store& store, ViewEnv env, QWidget* parent = nullptr);
    // Shows what it is given; for pictures and tests.
    explicit BotsTab(ViewEnv env, QWidget* parent = nullptr);
    static BotsModel::Model build(const Store& store, bool wide, const QDateTime& now);
    void setModel(const BotsModel::Model& model);
    CardGrid* grid() const { return bots; }

private:
    TabParts::Tiles tiles;
    Card* waiting;
    Label* waitingText;
    CardGrid* bots;
    ScriptsCard* scripts;
    SplitColumns* split;
    bool wide;
};
