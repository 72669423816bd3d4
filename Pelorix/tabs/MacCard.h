#pragma once

#include "tabs/MacCardModel.h"
#include "ui/Keyed.h"
#include "ui/Surfaces.h"
#include "ui/ViewEnv.h"

#include <QList>

class AppListHeader;
class CardTitle;
class InnerScroll;
class Label;
class MacFigures;
class MemoryBar;
class MemoryLegend;
class RowWalk;
class Tile;
class Sparkline;
class QVBoxLayout;

// The Mac's memory, its composition, the applications by memory and three tiles. It takes the
// whole height of its column; only the application list scrolls.
class MacCard : public Card {
public:
    explicit MacCard(ViewEnv env, QWidget* parent = nullptr);
    void setModel(const MacCardModel& model);
    const MacCardModel& model() const { return current; }

private:
    MacCardModel current;
    CardTitle* title;
    Label* waiting;
    QWidget* content;
    MacFigures* figures;
    MemoryBar* bar;
    MemoryLegend* legend;
    Sparkline* history;
    InnerScroll* scroll;
    QVBoxLayout* appLayout;
    KeyedWidgets apps;
    QList<QWidget*> appOrder; // the rows as the layout holds them
    RowWalk* appWalk;
    QList<Tile*> bottomTiles;
    QList<Label*> tileTitles, tileValues, tileSubs;
};
