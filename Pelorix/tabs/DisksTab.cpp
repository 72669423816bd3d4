/*
 * Puts the volumes and folders cards side by side and hands each its half of the model. The Store
 * constructor first delegates to the plain one, so the cards exist before any model arrives.
 */
#include "tabs/DisksTab.h"

#include "tabs/FoldersCard.h"
#include "tabs/VolumesCard.h"
#include "ui/SplitColumns.h"

#include "store/Store.h"

#include <QVBoxLayout>

DisksTab::DisksTab(ViewEnv env, QWidget* parent)
    : QWidget(parent), volumes(new VolumesCard(env)), folders(new FoldersCard(env))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplitColumns(0.5, volumes, folders, env));
}

void DisksTab::setModel(const Model& model)
{
    volumes->setModel(model.volumes);
    folders->setModel(model.folders);
}

DisksTab::Model DisksTab::build(const Store& store, const QDateTime& now)
{
    const ModuleExtras& extras = store.extras();
    return {DisksModel::volumes(store.mac(), store.vps(), store.vpn(), store.fleet().nodes,
                                extras.hostings),
            DisksModel::folders(extras.folders, now)};
}

DisksTab::DisksTab(Store& store, ViewEnv env, QWidget* parent) : DisksTab(env, parent)
{
    // The callback holds the store by reference, so the store has to outlive it.
    TabParts::follow(store, this,
                     [this, &store] { setModel(build(store, store.now())); });
}
