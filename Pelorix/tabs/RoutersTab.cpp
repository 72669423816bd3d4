/*
 * Lays out the routers page and feeds its three cards from one model. The static build reads the
 * Store into that model, and setModel keeps a copy and passes each part to its card. The
 * constructor that takes a Store delegates to the plain one, so the cards exist before following
 * starts.
 */
#include "tabs/RoutersTab.h"

#include "tabs/DevicesCard.h"
#include "tabs/HomeNetworkCard.h"
#include "ui/SplitColumns.h"

#include "store/Store.h"

#include <QVBoxLayout>

RoutersTab::RoutersTab(ViewEnv env, QWidget* parent)
    : QWidget(parent), home(new HomeNetworkCard), fleet(new RouterFleetCard(env)),
      devices(new DevicesCard(env))
{
    auto* left = new QWidget;
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(home);
    // The stretch gives the fleet card the height the home card leaves over.
    column->addWidget(fleet, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplitColumns(0.42, left, devices, env));
}

void RoutersTab::setModel(const Model& model)
{
    shown = model;
    home->setModel(model.home);
    fleet->setModel(model.fleet);
    devices->setModel(model.devices);
}

RoutersTab::Model RoutersTab::build(const Store& store, const QDateTime& now)
{
    const std::optional<HomeNetwork>& network = store.extras().network;
    return {RoutersModel::home(network), RoutersModel::fleet(store.vps(), store.vpsError()),
            RoutersModel::devices(network, now)};
}

RoutersTab::RoutersTab(Store& store, ViewEnv env, QWidget* parent) : RoutersTab(env, parent)
{
    // The callback holds the Store by reference, so the Store must stay alive as long as the
    // callback can run.
    TabParts::follow(store, this,
                     [this, &store] { setModel(build(store, store.now())); });
}
