#include "tabs/SitesTab.h"

#include "tabs/SitesTable.h"
#include "ui/TileRow.h"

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
