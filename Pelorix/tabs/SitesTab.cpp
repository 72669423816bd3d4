/*
 * Puts the tiles above the sites table and fills both from one model. When following a Store, each
 * update gathers an input from it, builds a fresh model and passes that to setModel.
 */
#include "tabs/SitesTab.h"

#include "tabs/SitesTable.h"
#include "ui/TileRow.h"

#include "store/Store.h"

#include <QVBoxLayout>

SitesTab::SitesTab(ViewEnv env, QWidget* parent) : QWidget(parent), table(new SitesTable(env))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(tiles.make());
    column->addWidget(table, 1);
}

void SitesTab::setModel(const SitesModel::Model& model)
{
    tiles.set(model.tiles);
    table->setModel(model);
}

SitesModel::Input SitesTab::input(const Store& store)
{
    // The values fill Input by position, so their order must match its fields.
    return {store.sites(), store.sparks(), store.vps(), store.config(), store.sitesFailLocally()};
}

SitesTab::SitesTab(Store& store, ViewEnv env, QWidget* parent) : SitesTab(env, parent)
{
    TabParts::follow(store, this, [this, &store] {
        setModel(SitesModel::build(input(store), store.now()));
    });
}
