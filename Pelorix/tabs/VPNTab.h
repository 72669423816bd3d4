#pragma once

#include "tabs/TabParts.h"
#include "ui/ViewEnv.h"

#include <QList>
#include <QWidget>

class CardGrid;
class Label;
class Store;
class QWidget;

// The VPN nodes: four summary tiles, then one card per configured target in a grid.
class VPNTab : public QWidget {
public:
    VPNTab(Store& store, ViewEnv env, QWidget* parent = nullptr);
    void refresh();

private:
    Store& store;
    ViewEnv env;
    TabParts::Tiles tiles;
    QWidget* emptyCard;
    Label* emptyText;
    CardGrid* grid;
};
