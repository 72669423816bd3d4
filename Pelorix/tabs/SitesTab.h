#pragma once

#include "tabs/SitesModel.h"
#include "tabs/TabParts.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class SitesTable;

// The page of the sites tab: four tiles over the table of sites.
class Store;

class SitesTab : public QWidget {
public:
    // Follows the Store: the page rebuilds its model on every change, in place.
    SitesTab(Store& store, ViewEnv env, QWidget* parent = nullptr);
    // Shows what it is given; for pictures and tests.
    explicit SitesTab(ViewEnv env, QWidget* parent = nullptr);
    static SitesModel::Input input(const Store& store);
    void setModel(const SitesModel::Model& model);
    SitesTable* sitesTable() const { return table; }

private:
    TabParts::Tiles tiles;
    SitesTable* table;
};
