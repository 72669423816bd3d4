#pragma once

#include "tabs/SitesModel.h"
#include "tabs/TabParts.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class SitesTable;

// The page of the sites tab: four tiles over the table of sites.
class SitesTab : public QWidget {
public:
    explicit SitesTab(ViewEnv env, QWidget* parent = nullptr);
    void setModel(const SitesModel::Model& model);
    SitesTable* sitesTable() const { return table; }

private:
    TabParts::Tiles tiles;
    SitesTable* table;
};
