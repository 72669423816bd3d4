#include "tabs/DisksTab.h"

#include "tabs/FoldersCard.h"
#include "tabs/VolumesCard.h"
#include "ui/SplitColumns.h"

#include <QVBoxLayout>

DisksTab::DisksTab(ViewEnv env, QWidget* parent)
    : QWidget(parent), volumes(new VolumesCard(env)), folders(new FoldersCard(env))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplitColumns(0.5, volumes, folders));
}

void DisksTab::setModel(const Model& model)
{
    volumes->setModel(model.volumes);
    folders->setModel(model.folders);
}
