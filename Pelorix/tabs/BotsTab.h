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
class BotsTab : public QWidget {
public:
    explicit BotsTab(ViewEnv env, QWidget* parent = nullptr);
    void setModel(const BotsModel::Model& model);
    // The window went between the wide and the narrow layout; the split follows the next model.
    void setWide(bool wide);
    bool isWide() const { return wide; }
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
